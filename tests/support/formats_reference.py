"""Fixtures and independent references for the sample-format CLI tests.

  formats_reference.py make KIND in.wav
      writes the test recording in KIND (u8, s16, s24, s32, f32, f64, wavex,
      rf64) with libsndfile: 0.6 s of 48 kHz stereo, a tone, 0.2 s of exact
      silence, a tone.
  formats_reference.py check OP in.wav out.wav [more pieces...]
      reads what sondrix wrote with libsndfile and compares it with the
      reference numpy computes from the input for OP (copy, lpf, normal,
      fades, split, silence). Prints what differs and exits 1 when it does.
  formats_reference.py levels in.wav
      prints each channel's peak and RMS in dBFS, as -info should.
"""
import sys

import numpy as np
import soundfile as sf

RATE = 48000
KINDS = {
    "u8": ("WAV", "PCM_U8", 8),
    "s16": ("WAV", "PCM_16", 16),
    "s24": ("WAV", "PCM_24", 24),
    "s32": ("WAV", "PCM_32", 32),
    "f32": ("WAV", "FLOAT", None),
    "f64": ("WAV", "DOUBLE", None),
    "wavex": ("WAVEX", "PCM_24", 24),
    "rf64": ("RF64", "PCM_16", 16),
}


def signal():
    t = np.arange(int(0.2 * RATE)) / RATE
    tone = np.stack([0.5 * np.sin(2 * np.pi * 440 * t) + 0.1 * np.sin(2 * np.pi * 9000 * t),
                     0.4 * np.sin(2 * np.pi * 660 * t) + 0.1 * np.sin(2 * np.pi * 9000 * t)], 1)
    return np.concatenate([tone, np.zeros((int(0.2 * RATE), 2)), tone])


def bits_of(info):
    for kind, (_, subtype, bits) in KINDS.items():
        if info.subtype == subtype:
            return bits
    return None


def lsb(bits):
    """One step of the format as libsndfile reads it (float: none)."""
    return 0.0 if bits is None else 2.0 ** (1 - bits)


def make(kind, path):
    container, subtype, _ = KINDS[kind]
    sf.write(path, signal(), RATE, subtype=subtype, format=container)


def read(path):
    data, rate = sf.read(path, dtype="float64", always_2d=True)
    return data, rate, sf.info(path)


def fail(text):
    print(text)
    sys.exit(1)


def close(got, want, tol, what):
    if got.shape != want.shape:
        fail(f"{what}: {got.shape} frames, the reference has {want.shape}")
    err = np.max(np.abs(got - want)) if got.size else 0.0
    if err > tol:
        at = int(np.argmax(np.max(np.abs(got - want), axis=1)))
        fail(f"{what}: off by {err:.3g} (allowed {tol:.3g}) at frame {at}")


def check(op, inp, outs):
    x, rate, info_in = read(inp)
    pieces = [read(o) for o in outs]
    for _, r, info in pieces:
        if r != rate:
            fail(f"rate {r}, input {rate}")
        if info.subtype != info_in.subtype:
            fail(f"written as {info.subtype}, input {info_in.subtype}")
    y = np.concatenate([p[0] for p in pieces]) if pieces else np.zeros((0, 2))
    q = lsb(bits_of(info_in))
    if op in ("copy", "split", "silence"):
        # Lossless: the very samples, in order, whatever the pieces.
        close(y, x, 0.0, op)
        if op == "split" and len(pieces) < 2:
            fail("a size split of 0.6 s into 16 KB pieces made one piece")
        if op == "silence" and len(pieces) != 2:
            fail(f"the silence split made {len(pieces)} pieces, not 2")
    elif op == "lpf":
        # The 9 kHz part is gone and the tones pass: measured on each tone's
        # steady middle by projecting onto the frequencies (whole periods of
        # both in 0.1 s), so the filter's delay does not matter.
        if y.shape != x.shape:
            fail(f"lpf: {y.shape} frames, the input has {x.shape}")
        for start in (2400, 21600):
            seg = y[start:start + 4800]
            t = np.arange(len(seg)) / RATE
            for c, (f, amp) in enumerate(((440, 0.5), (660, 0.4))):
                def level(freq):
                    return 2 * np.hypot(np.mean(seg[:, c] * np.sin(2 * np.pi * freq * t)),
                                        np.mean(seg[:, c] * np.cos(2 * np.pi * freq * t)))
                if abs(level(f) - amp) > 0.005 + q:
                    fail(f"lpf: the {f} Hz tone came out at {level(f):.4f}, not {amp}")
                if level(9000) > 0.001 + q:
                    fail(f"lpf: 9000 Hz is left at {level(9000):.5f}")
    elif op == "normal":
        # -normal_db -1: one gain that takes the peak to -1 dBFS.
        peak = np.max(np.abs(x))
        full = 1.0 if q == 0.0 else 1.0 - q
        gain = 10 ** (-1 / 20) * full / peak
        close(y, x * gain, 2 * q + 1e-6, op)
    elif op == "fades":
        # -fin 0.1 -fout 0.1: the gain of a frame is its offset in the fade
        # over the fade's length, rising at the start and falling at the end.
        n = len(x)
        k = int(0.1 * RATE)
        g = np.ones(n)
        g[:k] = np.arange(k) / k
        g[n - k:] = (k - np.arange(k)) / k
        close(y, x * g[:, None], 2 * q + 1e-6, op)
    else:
        fail(f"unknown operation {op}")
    print("ok")


def levels(inp):
    x, _, _ = read(inp)
    for c in range(x.shape[1]):
        peak = np.max(np.abs(x[:, c]))
        rms = np.sqrt(np.mean(x[:, c] ** 2))
        print(f"{20 * np.log10(peak):.3f} {20 * np.log10(rms):.3f}")


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3], sys.argv[4:])
    elif sys.argv[1] == "levels":
        levels(sys.argv[2])
