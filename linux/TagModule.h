#pragma once

class EmbeddedLyricsSource;
class MetadataSource;

// The entries of the tag module: a new TagLib reader of tags, and one of lyrics; each null when
// the module was built for another version of the player than `version`.
using TagReaderMaker = MetadataSource* (*)(const char* version);
using LyricsReaderMaker = EmbeddedLyricsSource* (*)(const char* version);
#define PLATTERLY_TAG_ENTRY "platterly_tag_reader"
#define PLATTERLY_LYRICS_ENTRY "platterly_lyrics_reader"
