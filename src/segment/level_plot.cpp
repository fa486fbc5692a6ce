/*
 * Reduces PCM to one peak per short window and draws those peaks, with the split points, as an SVG
 * picture. A LevelTrace must be started with the format before PCM is added, since the window
 * length and the sample decoding come from it. LevelPlotSvg then puts peaks, pieces and thresholds
 * on one frame-based time scale and one dB scale, and returns the whole document as a string.
 * WriteLevelPlot saves that string.
 */
#include "segment/level_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/file.h"
#include "platform/message.h"
#include "segment/level_scale.h"

namespace sondrix {
namespace {

// The picture's geometry: a plot area wide enough for a two-hour recording
// at a few seconds a column, dB from the floor of the silence levels to 0.
constexpr int kColumns = 1600;
// The left margin holds the dB labels; the bottom one holds the time labels 16 units below the
// plot and the legend 38 below.
constexpr int kLeft = 60, kTop = 20, kPlotHeight = 300, kBottom = 50;
constexpr double kFloorDb = kLowestLevelDb;

// Both values are zero or negative, so the quotient runs from 0 at full scale to 1 at the floor: 0
// dB lands on y 20, the floor on y 320. Clamping keeps louder or quieter levels inside the frame.
double Y(double dbfs) {
  const double clamped = std::clamp(dbfs, kFloorDb, 0.0);
  return kTop + kPlotHeight * (clamped / kFloorDb);
}

std::string Number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

// A tick step for the time axis that gives at most about a dozen ticks.
double TickStep(double seconds) {
  static const double steps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200};
  for (double step : steps) {
    // Two hours: 7200 / 300 is 24, too many, but 7200 / 600 is 12, so a label every ten minutes,
    // 13 with the one at zero.
    if (seconds / step <= 12) return step;
  }
  // Reached only past 86400 seconds, twelve steps of 7200; from there the number of ticks grows
  // with the length.
  return 14400;
}

// Fractions of a second are cut off; 3725 becomes 1:02:05.
std::string TickText(double seconds) {
  const long s = static_cast<long>(seconds);
  char text[32];
  std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  return text;
}

}  // namespace

// Forgets any earlier trace. The lower bound of 1 matters for rates under 100 Hz, where the
// division gives 0 and the count in Add, already 1 at its first test, would not match.
void LevelTrace::Start(const WavFormat& format) {
  format_ = format;
  // 10 ms windows: fine enough that a 0.1 s pause shows.
  window_ = std::max<uint32_t>(format.nSamplesPerSec / 100, 1);
  in_window_ = 0;
  current_ = 0;
  peaks_.clear();
}

// The unfinished window stays in in_window_ and current_ between calls, so the peaks do not depend
// on how the stream is divided into blocks. All channels share one peak. Any depth other than 8
// bits is read as 16-bit little-endian.
void LevelTrace::Add(const uint8_t* pcm, uint32_t frames) {
  if (!On()) return;
  const uint32_t samples = format_.nChannels;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t c = 0; c < samples; ++c) {
      int v;
      if (format_.wBitsPerSample == 8) {
        // 8-bit PCM is unsigned with silence at 128, so 0 becomes -128 and 255 becomes 127.
        v = static_cast<int>(pcm[f * samples + c]) - 128;
      } else {
        const uint8_t* p = pcm + 2 * (f * samples + c);
        // The cast restores the sign: bytes 00 80 form 32768 and become -32768. Held in an int,
        // that value can be negated below without overflow.
        v = static_cast<int16_t>(p[0] | (p[1] << 8));
      }
      current_ = std::max(current_, v < 0 ? -v : v);
    }
    if (++in_window_ == window_) {
      peaks_.push_back(current_);
      in_window_ = 0;
      current_ = 0;
    }
  }
}

// The unfinished last window is added to the copy only, so Add can go on filling it afterwards.
std::vector<double> LevelTrace::Peaks() const {
  std::vector<double> peaks(peaks_.begin(), peaks_.end());
  if (in_window_ > 0) peaks.push_back(current_);
  return peaks;
}

std::string LevelPlotSvg(const LevelTrace& trace, const WavFormat& format,
                         const std::vector<PieceRecord>& pieces, const PlotLevels& levels) {
  const std::vector<double> peaks = trace.Peaks();
  const uint32_t rate = format.nSamplesPerSec ? format.nSamplesPerSec : 1;
  uint64_t total = static_cast<uint64_t>(peaks.size()) * trace.WindowFrames();
  // The time axis must reach the end of the last piece as well as the last window, which counts as
  // full length even when partly filled. Taking the larger keeps every x within the plot.
  for (const PieceRecord& p : pieces) total = std::max(total, p.start + p.frames);
  const double seconds = static_cast<double>(total) / rate;
  const double width = kColumns;
  auto x_of_frame = [&](uint64_t frame) {
    // With nothing recorded, everything falls on the left edge instead of dividing by zero.
    // Halfway through the total gives 60 + 800 = 860.
    return kLeft + (total ? width * static_cast<double>(frame) / static_cast<double>(total) : 0.0);
  };
  const int svg_width = kLeft + kColumns + 20;
  const int svg_height = kTop + kPlotHeight + kBottom;

  // SVG paints in document order, so the grid must come before the level and the threshold and
  // split lines after it.
  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(svg_width) +
         "\" height=\"" + std::to_string(svg_height) + "\" viewBox=\"0 0 " +
         std::to_string(svg_width) + " " + std::to_string(svg_height) +
         "\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg += "<rect x=\"0\" y=\"0\" width=\"" + std::to_string(svg_width) + "\" height=\"" +
         std::to_string(svg_height) + "\" fill=\"#ffffff\"/>\n";
  // dB grid.
  for (int db = 0; db >= static_cast<int>(kFloorDb); db -= 20) {
    const std::string y = Number(Y(db));
    svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + y + "\" x2=\"" +
           std::to_string(kLeft + kColumns) + "\" y2=\"" + y +
           "\" stroke=\"#dddddd\" stroke-width=\"1\"/>\n";
    // Text is placed by its baseline; 4 units down centres the label on its grid line.
    svg += "<text x=\"" + std::to_string(kLeft - 4) + "\" y=\"" + Number(Y(db) + 4) +
           "\" text-anchor=\"end\">" + std::to_string(db) + " dB</text>\n";
  }
  // Time axis.
  const double step = TickStep(seconds);
  for (double t = 0; t <= seconds; t += step) {
    const std::string x = Number(x_of_frame(static_cast<uint64_t>(t * rate)));
    svg += "<text x=\"" + x + "\" y=\"" + std::to_string(kTop + kPlotHeight + 16) +
           "\" text-anchor=\"middle\">" + TickText(t) + "</text>\n";
  }
  // The level: the highest window peak of each column, filled down to the floor.
  if (!peaks.empty()) {
    const size_t columns = std::min<size_t>(kColumns, peaks.size());
    std::string points;
    for (size_t c = 0; c < columns; ++c) {
      // Integer division makes each column start where the last ended, so no window is lost or
      // counted twice. With 4000 peaks, column 0 takes windows 0 and 1, column 1 takes 2 to 4.
      // Fewer than 1600 peaks give one wider column each.
      const size_t from = c * peaks.size() / columns;
      const size_t to = std::max(from + 1, (c + 1) * peaks.size() / columns);
      double peak = 0;
      for (size_t i = from; i < to && i < peaks.size(); ++i) peak = std::max(peak, peaks[i]);
      const double db = SampleLevelToDbfs(peak, format);
      const double x0 = x_of_frame(static_cast<uint64_t>(from) * trace.WindowFrames());
      const double x1 = x_of_frame(static_cast<uint64_t>(to) * trace.WindowFrames());
      // Two points at one height draw a flat step; the next column starts at the same x, which
      // makes the edge between them vertical.
      points += Number(x0) + "," + Number(Y(db)) + " " + Number(x1) + "," + Number(Y(db)) + " ";
    }
    const std::string base = Number(Y(kFloorDb));
    svg += "<polygon class=\"level\" points=\"" + Number(kLeft) + "," + base + " " + points +
           Number(x_of_frame(total)) + "," + base + "\" fill=\"#4a78b5\" stroke=\"none\"/>\n";
  }
  // The levels the silence detector compares with.
  if (levels.silence_mode) {
    const std::string ys = Number(Y(levels.sound_dbfs));
    const std::string yq = Number(Y(levels.silence_dbfs));
    svg += "<line class=\"sound-level\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + ys +
           "\" x2=\"" + std::to_string(kLeft + kColumns) + "\" y2=\"" + ys +
           "\" stroke=\"#2e9e44\" stroke-width=\"1.5\" stroke-dasharray=\"6,3\"/>\n";
    svg += "<line class=\"silence-level\" x1=\"" + std::to_string(kLeft) + "\" y1=\"" + yq +
           "\" x2=\"" + std::to_string(kLeft + kColumns) + "\" y2=\"" + yq +
           "\" stroke=\"#e08a00\" stroke-width=\"1.5\" stroke-dasharray=\"2,2\"/>\n";
  }
  // The split points (where each piece after the first begins), and the
  // piece numbers.
  for (size_t i = 0; i < pieces.size(); ++i) {
    const PieceRecord& p = pieces[i];
    const double x = x_of_frame(p.start);
    // The first piece starts without a cut, so it gets a number but no line.
    if (i > 0) {
      svg += "<line class=\"split\" x1=\"" + Number(x) + "\" y1=\"" + std::to_string(kTop) +
             "\" x2=\"" + Number(x) + "\" y2=\"" + std::to_string(kTop + kPlotHeight) +
             "\" stroke=\"#ff0000\" stroke-width=\"2\"/>\n";
    }
    const double mid = (x + x_of_frame(p.start + p.frames)) / 2;
    svg += "<text class=\"piece\" x=\"" + Number(mid) + "\" y=\"" + std::to_string(kTop + 12) +
           "\" text-anchor=\"middle\" fill=\"" + (p.removed ? "#999999" : "#000000") + "\">" +
           std::to_string(p.index) + "</text>\n";
  }
  // The legend under the time axis.
  const std::string y_legend = std::to_string(kTop + kPlotHeight + 38);
  // The text goes into the XML unescaped, so a translation must be UTF-8 without a bare ampersand
  // or less-than sign.
  std::string legend = Translate(N_("切れ目 (赤)"));
  if (levels.silence_mode) {
    legend = std::string(Translate(N_("有音レベル (緑)"))) + " " + Number(levels.sound_dbfs) +
             " dBFS   " + Translate(N_("無音レベル (橙)")) + " " + Number(levels.silence_dbfs) +
             " dBFS   " + legend;
  }
  svg += "<text class=\"legend\" x=\"" + std::to_string(kLeft) + "\" y=\"" + y_legend + "\">" +
         legend + "</text>\n";
  svg += "<rect x=\"" + std::to_string(kLeft) + "\" y=\"" + std::to_string(kTop) + "\" width=\"" +
         std::to_string(kColumns) + "\" height=\"" + std::to_string(kPlotHeight) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"1\"/>\n";
  svg += "</svg>\n";
  return svg;
}

bool WriteLevelPlot(const std::string& name, const LevelTrace& trace, const WavFormat& format,
                    const std::vector<PieceRecord>& pieces, const PlotLevels& levels) {
  const std::string svg = LevelPlotSvg(trace, format, pieces, levels);
  FileHandle out = OpenFile(name, OpenMode::kCreate);
  // The handle is tested first, so WriteAll never gets kNoFile, and an opened file is closed below
  // whether or not the write succeeded.
  const bool ok = out != kNoFile && WriteAll(out, svg.data(), svg.size());
  if (out != kNoFile) CloseFile(out);
  return ok;
}

}  // namespace sondrix
