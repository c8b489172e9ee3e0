// FFmpeg's and TagLib's readers allocate what a damaged header claims, up to gigabytes (a RIFF
// INFO item of 134 MB in a 148-byte file is zeroed whole). In the player that is one pass over
// the memory, or none; under AddressSanitizer the allocation's shadow is written as well, which
// turns such an input into a false hang. Refusing the requests (the readers treat it as out of
// memory) lets inputs run at their real cost; an allocation of ours that large would still fail,
// on its null result.
extern "C" __attribute__((no_sanitize("address", "undefined"), visibility("default"))) const char*
__asan_default_options()
{
    return "max_allocation_size_mb=64:allocator_may_return_null=1";
}
