// The manifest arrives inside a downloaded update archive, before its signature is checked
// against it. What parses must be exactly the text that formatting gives back.
#include "fuzz/FuzzSupport.h"
#include "updater/Manifest.h"

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const std::optional<manifest::Manifest> parsed = manifest::parse(text)) {
        if (manifest::format(*parsed) != text)
            fuzz::fail("an accepted manifest formats differently");
        for (const manifest::Entry& entry : parsed->entries) {
            if (!manifest::isSafePath(entry.path))
                fuzz::fail("an accepted manifest holds an unsafe path");
        }
    }
    if (const std::optional<std::string> bytes = manifest::fromHex(text)) {
        if (bytes->size() * 2 != text.size())
            fuzz::fail("hex decoded to the wrong length");
    }
    if (manifest::fromHex(manifest::toHex(text)) != std::string(text))
        fuzz::fail("hex does not round-trip");
    return 0;
}
