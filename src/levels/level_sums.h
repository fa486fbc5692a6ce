// The running sums of the average and RMS levels of a range, two channels.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace sondrix {

// Running sums are folded into the means once they pass this (44100 x 32768),
// so a long file does not pile everything into one huge double.
constexpr double kFoldLimit = 1445068800.0;

// The two channels' running sums of one range (absolute values or squares),
// folded into the means whenever they grow past the limit. Every partial sum
// is divided by the frame count of the whole range, so the mean stays exact.
class LevelSums {
 public:
  LevelSums(uint64_t frames, bool rms)
      : inv_n_(frames ? 1.0 / static_cast<double>(frames) : 0.0), rms_(rms) {}

  // Values at the engines' scale: integers for 8- and 16-bit data, whose
  // squares and sums doubles hold exactly.
  void Add(double a, double b) {
    if (rms_) {
      s1_ += a * a;
      s2_ += b * b;
    } else {
      s1_ += std::fabs(a);
      s2_ += std::fabs(b);
    }
  }

  void EndChunk() {
    if (s1_ > kFoldLimit || s2_ > kFoldLimit) Fold();
  }

  // The larger channel's level; 0 for a range without a whole frame. share
  // is the part of the range's frames that was really there, when a stream
  // ended before the size its header announced.
  double Result(double share = 1.0) {
    if (inv_n_ == 0.0) return 0.0;
    Fold();
    double a1 = a1_ / share, a2 = a2_ / share;
    if (rms_) {
      a1 = std::sqrt(a1);
      a2 = std::sqrt(a2);
    }
    return a1 > a2 ? a1 : a2;
  }

 private:
  void Fold() {
    a1_ += s1_ * inv_n_;
    a2_ += s2_ * inv_n_;
    s1_ = s2_ = 0.0;
  }

  double inv_n_;
  bool rms_;
  double s1_ = 0.0, s2_ = 0.0, a1_ = 0.0, a2_ = 0.0;
};

}  // namespace sondrix
