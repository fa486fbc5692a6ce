// The -levelplot picture: well-formed SVG with one mark per split, which a
// real SVG renderer draws where the splits are.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "support/cli_runner.h"
#include "support/wav_builder.h"

namespace sondrix::test {
namespace {

constexpr uint32_t kRate = 8000;

// Passages of a square tone (every sample at its level, so the detector
// meets sound at the first frame) between pauses of digital silence: 1.3 s,
// pause 1.2 s, 2.1 s, pause 0.7 s, 1.05 s, pause 2.5 s.
std::string Recording() { return ThreeSoundsWithPauses(kRate, 1); }

// Reads the SVG as XML and prints the number of split marks and of piece
// numbers, then (given a PNG) the x of the middle of every run of red
// columns in it. The PNG is decoded here (8-bit RGB or RGBA, the five row
// filters), so the test needs nothing beyond the standard library.
const char* const kInspect = R"PY(
import sys, zlib, struct
import xml.etree.ElementTree as ET
ns = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
lines = [e for e in root.iter(ns + 'line') if e.get('class') == 'split']
texts = [e for e in root.iter(ns + 'text') if e.get('class') == 'piece']
print(len(lines), len(texts))
data = open(sys.argv[2], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR':
        w, h, depth, color = struct.unpack('>IIBB', body[:10])
    elif kind == b'IDAT':
        idat += body
    pos += 12 + n
assert depth == 8 and color in (2, 6)
bpp = 3 if color == 2 else 4
raw = zlib.decompress(idat)
stride = w * bpp
rows, prev, at = [], bytearray(stride), 0
for y in range(h):
    f = raw[at]; line = bytearray(raw[at + 1:at + 1 + stride]); at += 1 + stride
    for i in range(stride):
        a = line[i - bpp] if i >= bpp else 0
        b = prev[i]
        c = prev[i - bpp] if i >= bpp else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(line); prev = line
def red(x, y):
    p = rows[y][x * bpp:x * bpp + 3]
    return p[0] > 200 and p[1] < 60 and p[2] < 60
# A column is red where most of the plot's height is.
cols = [x for x in range(w) if sum(red(x, y) for y in range(h)) > h // 2]
runs, start = [], None
for i, x in enumerate(cols):
    if start is None: start = x
    if i + 1 == len(cols) or cols[i + 1] != x + 1:
        runs.append((start + x) / 2); start = None
print(' '.join('%.1f' % r for r in runs))
)PY";

TEST(LevelPlotCli, MarksEverySplitWhereARendererDrawsIt) {
  if (!HaveProgram("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
  if (!HaveProgram("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir dir;
  dir.Write("in.wav", Recording());
  for (const char* dry : {"-dryrun", "-nv"}) {
    SCOPED_TRACE(dry);
    const RunResult r = RunSondrix(dir, {dry, "-levelplot", "plot.svg", "-nosound", "0.5", "300",
                                         "in.wav", "out.wav"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    ASSERT_TRUE(dir.Exists("plot.svg"));
    const RunResult png = RunProgram(dir, {"rsvg-convert", "plot.svg", "-o", "plot.png"});
    ASSERT_EQ(png.exit_status, 0) << png.err;
    const RunResult seen = RunProgram(dir, {"python3", "-c", kInspect, "plot.svg", "plot.png"});
    ASSERT_EQ(seen.exit_status, 0) << seen.err;
    std::istringstream in(seen.out);
    int marks = 0, numbers = 0;
    in >> marks >> numbers;
    // Each pause splits 0.5 s (and a frame) in; the tail after the last one
    // is a fourth piece, not kept but numbered.
    EXPECT_EQ(marks, 3) << seen.out;
    EXPECT_EQ(numbers, 4) << seen.out;
    const double splits[] = {1.3 + 0.5, 1.3 + 1.2 + 2.1 + 0.5, 1.3 + 1.2 + 2.1 + 0.7 + 1.05 + 0.5};
    const double total = 8.85;
    // The plot area starts 60 px in and is 1600 px wide.
    std::vector<double> drawn;
    for (double x; in >> x;) drawn.push_back(x);
    ASSERT_EQ(drawn.size(), 3u) << seen.out;
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(drawn[i], 60 + 1600 * splits[i] / total, 2.0) << "split " << i;
    }
    std::remove(dir.File("plot.png").c_str());
    for (const char* name : {"out-000.wav", "out-001.wav", "out-002.wav"}) {
      std::remove(dir.File(name).c_str());
    }
  }
}

TEST(LevelPlotCli, ATwoHourRecordingGivesAPictureOfTheSameSize) {
  TempDir dir;
  // Two hours of generated silence cut into pieces of ten minutes: the
  // level is drawn in at most one column per pixel, so the picture stays
  // small, and the time axis reaches the end.
  const RunResult g = RunSondrix(
      dir, {"-nv", "-dryrun", "-levelplot", "long.svg", "-split", "600", "-nosignal", "7200", "8000",
            "1", "16", "nosignal", "out.wav"});
  ASSERT_EQ(g.exit_status, 0) << g.err;
  const std::string svg = dir.Read("long.svg");
  EXPECT_LT(svg.size(), 200000u);
  size_t marks = 0;
  for (size_t at = svg.find("class=\"split\""); at != std::string::npos;
       at = svg.find("class=\"split\"", at + 1)) {
    ++marks;
  }
  EXPECT_EQ(marks, 11u) << "twelve pieces of ten minutes";
  EXPECT_NE(svg.find(">2:00:00<"), std::string::npos) << "the time axis reaches two hours";
}

TEST(LevelPlotCli, NeverTakesThePlaceOfAFileTheRunReadsOrWrites) {
  TempDir dir;
  dir.Write("in.wav", Recording());
  const std::string input = dir.Read("in.wav");
  for (const char* name : {"in.wav", "./in.wav", "out.wav"}) {
    const RunResult r = RunSondrix(dir, {"-nv", "-levelplot", name, "-split", "2", "in.wav", "out.wav"},
                                   {.env = {"SONDRIX_LANG=en"}});
    EXPECT_EQ(r.exit_status, 1) << name;
    EXPECT_NE(r.err.find("is a file the run reads or writes"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Read("in.wav"), input);
    EXPECT_FALSE(dir.Exists("out-000.wav"));
  }
}

}  // namespace
}  // namespace sondrix::test
