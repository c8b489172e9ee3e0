#pragma once

class MetadataSource;

// The one entry of the tag module: a new TagLib reader, or null when the module was built for
// another version of the player than `version`.
using TagReaderMaker = MetadataSource* (*)(const char* version);
#define PLATTERLY_TAG_ENTRY "platterly_tag_reader"
