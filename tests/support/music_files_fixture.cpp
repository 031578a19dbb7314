/*
 * Writes a WAV header with an empty data chunk, then has TagLib reopen that file to add the tags
 * that have values. The plain file must be complete and closed first, since TagLib edits it in
 * place.
 */
#include "tests/support/music_files_fixture.h"

#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <fstream>
#include <stdexcept>

namespace music_test {

namespace {

void PutLittleEndian(std::ofstream& out, std::uint32_t value, int bytes) {
  // Lowest byte first: 8000 is 0x1F40, so four bytes come out as 40 1F 00 00.
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// 8 kHz, 8-bit mono, no samples.
void WriteSilentWav(const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  out.write("RIFF", 4);
  // Counts the bytes after this field: 4 for "WAVE", 24 for the format chunk and 8 for the data
  // chunk's header.
  PutLittleEndian(out, 36, 4);
  out.write("WAVEfmt ", 8);
  PutLittleEndian(out, 16, 4);
  PutLittleEndian(out, 1, 2);     // PCM
  PutLittleEndian(out, 1, 2);     // channels
  PutLittleEndian(out, 8000, 4);  // sample rate
  PutLittleEndian(out, 8000, 4);  // byte rate
  PutLittleEndian(out, 1, 2);     // block align
  PutLittleEndian(out, 8, 2);     // bits per sample
  out.write("data", 4);
  PutLittleEndian(out, 0, 4);
}

void Add(TagLib::PropertyMap& properties, const char* name, const std::string& value) {
  // An empty value leaves the property out altogether.
  if (!value.empty()) properties.replace(name, TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
}

}  // namespace

void WriteSongFile(const std::filesystem::path& file, const Tags& tags) {
  std::filesystem::create_directories(file.parent_path());
  WriteSilentWav(file);
  TagLib::PropertyMap properties;
  Add(properties, "TITLE", tags.title);
  Add(properties, "ARTIST", tags.artist);
  Add(properties, "ALBUM", tags.album);
  Add(properties, "GENRE", tags.genre);
  Add(properties, "COMPOSER", tags.composer);
  // Track 0 stands for no track number.
  if (tags.track) Add(properties, "TRACKNUMBER", std::to_string(tags.track));
  if (properties.isEmpty()) return;
  TagLib::RIFF::WAV::File wav(file.c_str());
  wav.setProperties(properties);
  if (!wav.save()) throw std::runtime_error("music_test: cannot tag " + file.string());
}

}  // namespace music_test
