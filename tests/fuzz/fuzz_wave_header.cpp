// The header reader over memory, as a file (seekable) and as a stream.
#include "fuzz_support.h"
#include "wav/wave_header.h"

using namespace sondrix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (bool seekable : {true, false}) {
    MemoryByteReader reader(data, size, seekable);
    WavFormat format;
    uint64_t data_size = 0;
    uint32_t header_size = 0;
    std::string error;
    if (!ReadWaveHeaderFrom(reader, format, &data_size, &header_size, &error)) {
      FUZZ_CHECK(!error.empty());
      continue;
    }
    // The source stands at the first data byte, inside the input.
    FUZZ_CHECK(header_size == reader.Position());
    FUZZ_CHECK(header_size <= size);
    // Only whole frames of a layout the engines support.
    FUZZ_CHECK(format.wFormatTag == 1);
    FUZZ_CHECK(format.nChannels == 1 || format.nChannels == 2);
    FUZZ_CHECK(format.wBitsPerSample == 8 || format.wBitsPerSample == 16);
    FUZZ_CHECK(format.nBlockAlign == format.nChannels * format.wBitsPerSample / 8);
    FUZZ_CHECK(format.nAvgBytesPerSec == format.nSamplesPerSec * format.nBlockAlign);
    // A length in whole frames, and on a file no more than is there.
    FUZZ_CHECK(data_size % format.nBlockAlign == 0);
    FUZZ_CHECK(!seekable || data_size <= size - header_size);
  }
  return 0;
}
