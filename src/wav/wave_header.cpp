#include "wav/wave_header.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/message.h"
#include "platform/system_error.h"
#include "wav/data_length.h"
#include "wav/format_body.h"
#include "wav/unfinished_output.h"

namespace sondrix {
namespace {

constexpr const char* kOpenFailed = N_("ファイルをオープン出来ません\n");
constexpr const char* kNoRiff = N_("識別子(RIFF)が見つかりません。WAVE ファイルではありません。\n");
constexpr const char* kNoWave = N_("WAVE チャンクが見つかりません。WAVE フォーマットではありません。\n");
constexpr const char* kNoFmt = N_("フォーマットチャンクが見つかりません。データが壊れています。\n");
constexpr const char* kNoData = N_("Wave データが見つかりません。データが破壊されています。\n");
constexpr const char* kDamaged = N_("ヘッダが破損しています。\n");

// The caller prints the error text: it is made in the message language.
bool Fail(std::string* error, const char* japanese) {
  if (error) *error = Translate(japanese);
  return false;
}

// A file that cannot be opened or read: the message, then its name and why.
bool FailOnFile(std::string* error, const std::string& name) {
  if (error) *error = Translate(kOpenFailed) + NameWithSystemReason(name) + "\n";
  return false;
}

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }
void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, static_cast<uint16_t>(v));
  PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// The chunks that travel into the outputs: LIST (of type INFO, told by its
// body) and bext, of a size a header can hold.
bool IsCarriedMetadata(const uint8_t* id, uint32_t size) {
  constexpr uint32_t kMost = 1u << 20;
  return size <= kMost && (std::memcmp(id, "LIST", 4) == 0 || std::memcmp(id, "bext", 4) == 0);
}

// RF64 and BW64 give the sizes that pass 32 bits in their "ds64" chunk; a
// chunk size of 0xFFFFFFFF points there.
bool IsRf64(const uint8_t* id) {
  return std::memcmp(id, "RF64", 4) == 0 || std::memcmp(id, "BW64", 4) == 0;
}

// After a chunk of odd size comes its pad byte, a zero. Some writers leave it
// out; then that byte is already the first of the next chunk's id, which is
// never zero, and is kept for it. The same on a file and on a stream.
struct ChunkWalk {
  ByteReader& reader;
  int carried = -1;  // a byte read as pad that starts the next chunk

  bool ReadChunkHeader(uint8_t* header) {
    size_t at = 0;
    if (carried >= 0) header[at++] = static_cast<uint8_t>(carried);
    carried = -1;
    return reader.Read(header + at, 8 - at) == 8 - at;
  }
  // Passes over the pad byte of a body of odd size; false when the input
  // ends there.
  bool PassPad(uint32_t size) {
    if ((size & 1u) == 0) return true;
    uint8_t pad;
    if (reader.Read(&pad, 1) != 1) return false;
    if (pad != 0) carried = pad;
    return true;
  }
};

// Reads the body of the "fmt " chunk and checks it; the walk then stands
// behind the chunk.
bool ReadFormatChunk(ChunkWalk& walk, uint32_t size, WavFormat& format, std::string* error,
                     WaveHeaderDetails& details) {
  uint8_t body[kFormatBodyLooked] = {};
  const uint32_t keep = std::min(size, kFormatBodyLooked);
  if (walk.reader.Read(body, keep) != keep || !walk.reader.Skip(size - keep)) {
    return Fail(error, kDamaged);
  }
  if (!ParseFormatBody(body, size, format, error)) return false;
  details.bExtensible = (body[0] | (body[1] << 8)) == 0xFFFE;
  if (details.bExtensible) {
    details.nValidBits = static_cast<uint16_t>(body[18] | (body[19] << 8));
    details.nChannelMask = Le32(body + 20);
  }
  // Without a pad byte no data chunk follows: that shows as its absence.
  walk.PassPad(size);
  return true;
}

}  // namespace

bool ReadWaveHeaderFrom(ByteReader& reader, WavFormat& format, uint64_t* data_size,
                        uint32_t* header_size, std::string* error, WaveHeaderDetails* details) {
  WaveHeaderDetails found;
  uint8_t word[8];
  // A source too short for the first eight bytes is a damaged header, not a
  // foreign file.
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  const bool rf64 = IsRf64(word);
  if (!rf64 && std::memcmp(word, "RIFF", 4) != 0) {
    // Another kind of audio file is named, so the caller can say how to feed it.
    if (details) {
      uint8_t head[kForeignSniffBytes];
      std::memcpy(head, word, 4);
      const size_t more = reader.Read(head + 4, sizeof head - 4);
      details->foreign = SniffForeignFormat(head, 4 + more);
    }
    return Fail(error, kNoRiff);
  }
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);  // RIFF size: often a placeholder
  if (reader.Read(word, 4) != 4) return Fail(error, kDamaged);
  if (std::memcmp(word, "WAVE", 4) != 0) return Fail(error, kNoWave);

  // The chunks in order, each passed over by its size, until "data": the same
  // walk on a file and on a stream, which reads and drops what it skips.
  ChunkWalk walk{reader};
  uint64_t at = 12;
  bool have_format = false;
  uint64_t ds64_data = 0;  // 0: none given, the length is found as for RIFF
  for (;;) {
    if (!walk.ReadChunkHeader(word)) return Fail(error, kDamaged);
    uint32_t size = Le32(word + 4);
    at += 8;
    if (std::memcmp(word, "data", 4) == 0) {
      // The samples cannot come before the format that describes them (a
      // stream cannot go back for it).
      if (!have_format) return Fail(error, kNoFmt);
      // 32 bits must describe where the samples start.
      if (at > UINT32_MAX) return Fail(error, kDamaged);
      // The real size of RF64 data stands in ds64, past 4 GB too.
      uint64_t stated = size;
      if (rf64 && size == 0xFFFFFFFFu && ds64_data != 0 && ds64_data != UINT64_MAX) stated = ds64_data;
      if (data_size) *data_size = RealDataLength(stated, reader.Remaining(), format.nBlockAlign);
      found.bRf64 = rf64;
      if (details) *details = found;
      if (header_size) *header_size = static_cast<uint32_t>(at);
      return true;
    }
    if (rf64 && std::memcmp(word, "ds64", 4) == 0 && size >= 16) {
      // The RIFF size, then the data size; the rest is passed over.
      uint8_t sizes[16];
      if (reader.Read(sizes, 16) != 16 || !reader.Skip(size - 16) || !walk.PassPad(size)) {
        return Fail(error, kDamaged);
      }
      ds64_data = Le64(sizes + 8);
    } else if (!have_format && std::memcmp(word, "fmt ", 4) == 0) {
      if (!ReadFormatChunk(walk, size, format, error, found)) return false;
      have_format = true;
    } else if (IsCarriedMetadata(word, size)) {
      // Kept to go into the outputs; read as any chunk is passed over.
      std::string body(size, '\0');
      if (reader.Read(reinterpret_cast<uint8_t*>(body.data()), size) != size || !walk.PassPad(size)) {
        return Fail(error, have_format ? kNoData : kNoFmt);
      }
      if (std::memcmp(word, "bext", 4) == 0) {
        found.meta.sBext = body;
      } else if (body.compare(0, 4, "INFO") == 0) {
        found.meta.sListInfo = body;
      }
    } else if (!reader.Skip(size) || !walk.PassPad(size)) {
      // A chunk that runs past the end: what has not been seen is missing.
      return Fail(error, have_format ? kNoData : kNoFmt);
    }
    at += size + ((size & 1u) && walk.carried < 0 ? 1u : 0u);
  }
}

bool ReadWaveHeader(const std::string& name, WavFormat& format, uint64_t* data_size,
                    uint32_t* header_size, std::string* error, WaveHeaderDetails* details) {
  if (name == "stdin" || name == "-") {
    FileByteReader in(StdinHandle(), false);
    return ReadWaveHeaderFrom(in, format, data_size, header_size, error, details);
  }
  FileHandle file = OpenFile(name, OpenMode::kRead);
  if (file == kNoFile) return FailOnFile(error, name);
  FileByteReader in(file, true);
  bool ok = ReadWaveHeaderFrom(in, format, data_size, header_size, error, details);
  if (!ok && in.Unreadable()) FailOnFile(error, name);
  CloseFile(file);
  return ok;
}

namespace {

// The header up to the metadata: RIFF, "fmt " and for float "fact".
uint32_t FormatPartSize(const WavFormat& format) {
  if (IsClassicPcm(format)) return kWaveHeaderSize - 8;
  // "fmt " of 18 bytes and "fact" for float; the 40 of WAVE_FORMAT_EXTENSIBLE,
  // which integer samples wider than 16 bits require.
  return IsFloat(format) ? 12 + 26 + 12 : 12 + 48;
}

}  // namespace

uint32_t WaveHeaderSize(const WavFormat& format, const WaveMetadata* meta) {
  const uint32_t room = meta && meta->bRf64Room ? WaveMetadata::kRf64RoomBytes : 0;
  return FormatPartSize(format) + room + (meta ? MetadataBytes(*meta) : 0) + 8;
}

bool WriteWaveHeader(FileHandle out, const WavFormat& format, uint64_t data_size,
                     const WaveMetadata* meta) {
  // A pipe takes the header where it stands; anything else is rewound, and a
  // terminal, which cannot seek, gets it at the current position.
  if (!IsPipe(out)) SeekFile(out, 0, SeekFrom::kStart);
  const uint32_t size = WaveHeaderSize(format, meta);
  const bool room = meta && meta->bRf64Room;
  const uint32_t room_bytes = room ? WaveMetadata::kRf64RoomBytes : 0;
  const uint64_t riff = data_size + size - 8 + (data_size & 1u);
  // Past 4 GB the 32-bit sizes say 0xFFFFFFFF and ds64 holds the real ones.
  const bool rf64 = room && riff > UINT32_MAX;
  // Without room (a device that cannot make any) they are clamped, never
  // wrapped.
  const uint32_t data32 = rf64 || data_size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(data_size);
  const uint64_t frames = format.nBlockAlign ? data_size / format.nBlockAlign : 0;
  // Written without the reserved chunk, which goes in behind "WAVE" after.
  std::vector<uint8_t> bytes(size - room_bytes, 0);
  uint8_t* const h = bytes.data();
  std::memcpy(h, rf64 ? "RF64" : "RIFF", 4);
  PutLe32(h + 4, riff < UINT32_MAX ? static_cast<uint32_t>(riff) : UINT32_MAX);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  const bool extensible = !IsClassicPcm(format) && !IsFloat(format);
  const uint32_t fmt_size = IsClassicPcm(format) ? 16 : IsFloat(format) ? 18 : 40;
  PutLe32(h + 16, fmt_size);
  PutLe16(h + 20, extensible ? 0xFFFE : format.wFormatTag);
  PutLe16(h + 22, format.nChannels);
  PutLe32(h + 24, format.nSamplesPerSec);
  PutLe32(h + 28, format.nAvgBytesPerSec);
  PutLe16(h + 32, format.nBlockAlign);
  PutLe16(h + 34, format.wBitsPerSample);
  uint8_t* at = h + 36;
  if (extensible) {
    static constexpr uint8_t kPcmGuid[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    PutLe16(at, 22);
    PutLe16(at + 2, format.wBitsPerSample);
    PutLe32(at + 4, format.nChannels == 2 ? 0x3u : 0x4u);  // front left/right, or centre
    std::memcpy(at + 8, kPcmGuid, sizeof kPcmGuid);
    at += 24;
  } else if (IsFloat(format)) {
    PutLe16(at, 0);
    std::memcpy(at + 2, "fact", 4);
    PutLe32(at + 6, 4);
    PutLe32(at + 10, rf64 || frames > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(frames));
    at += 14;
  }
  if (meta) {
    PutMetadata(at, *meta);
    at += MetadataBytes(*meta);
  }
  std::memcpy(at, "data", 4);
  PutLe32(at + 4, data32);
  if (room) {
    uint8_t chunk[WaveMetadata::kRf64RoomBytes] = {};
    std::memcpy(chunk, rf64 ? "ds64" : "JUNK", 4);
    PutLe32(chunk + 4, 28);
    if (rf64) {
      // RIFF size, data size, sample frames, an empty table.
      for (int half = 0; half < 2; ++half) {
        PutLe32(chunk + 8 + 4 * half, static_cast<uint32_t>(riff >> (32 * half)));
        PutLe32(chunk + 16 + 4 * half, static_cast<uint32_t>(data_size >> (32 * half)));
        PutLe32(chunk + 24 + 4 * half, static_cast<uint32_t>(frames >> (32 * half)));
      }
    }
    bytes.insert(bytes.begin() + 12, chunk, chunk + sizeof chunk);
  }
  return WriteAll(out, bytes.data(), size);
}

bool PassesRiffLimit(const WavFormat& format, uint64_t data_size, const WaveMetadata* meta) {
  return data_size + WaveHeaderSize(format, meta) - 8 + (data_size & 1u) > UINT32_MAX;
}

uint64_t LargestRiffData(const WavFormat& format, const WaveMetadata* meta) {
  const uint64_t align = format.nBlockAlign ? format.nBlockAlign : 1;
  // Less one for the pad byte an odd size takes.
  const uint64_t most = UINT32_MAX - (WaveHeaderSize(format, meta) - 8) - 1;
  return most - most % align;
}

bool WriteDataPad(FileHandle out, uint64_t data_size) {
  if ((data_size & 1u) == 0) return true;
  const uint8_t pad = 0;
  OutputWriteLock hold(out);
  return WriteAll(out, &pad, 1);
}

}  // namespace sondrix
