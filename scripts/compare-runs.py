#!/usr/bin/env python3
"""Runs two sondrix binaries over the same option sets and compares them.

    scripts/compare-runs.py OLD_BINARY NEW_BINARY [-k REGEX] [-j JOBS] [--list]

For a refactoring: every case runs once with each binary, each in a fresh
directory holding the same generated inputs (made with sox), with
SONDRIX_LANG=ja SONDRIX_CHARSET=cp932 and argv[0] "sondrix", and the exit
status, stdout, stderr and every file left in the directory must be the same
bytes. Prints the cases that differ and exits 1 when there is one. Cases
whose results were changed on purpose since the reference build are left out
unless --all (CHANGED_SINCE_REFERENCE says why).
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile

IN = "in.wav"

# Inputs, made once per comparison: name -> sox arguments after "sox -n".
INPUTS = {
    # 12 s of stereo 44.1 kHz: two tones and noise, with two silences (for
    # the silence splits and the head cut).
    "in.wav": None,
    "m8.wav": ["-r", "22050", "-c", "1", "-b", "8", "m8.wav", "synth", "6", "sine", "300",
               "synth", "6", "pinknoise", "mix", "vol", "0.7"],
    "m16.wav": ["-r", "16000", "-c", "1", "-b", "16", "m16.wav", "synth", "5", "sine", "440",
                "synth", "5", "whitenoise", "amod", "0.5", "vol", "0.6"],
    "s48.wav": ["-r", "48000", "-c", "2", "-b", "16", "s48.wav", "synth", "5", "sine", "1000",
                "sine", "1500", "synth", "5", "brownnoise", "mix", "vol", "0.8"],
    "mix.wav": ["-r", "44100", "-c", "2", "-b", "16", "mix.wav", "synth", "4", "sine", "660",
                "sine", "880", "vol", "0.4"],
    "loud.wav": ["-r", "44100", "-c", "2", "-b", "16", "loud.wav", "synth", "3", "square", "200",
                 "square", "210", "vol", "0.98"],
}


def make_inputs(where):
    for name, args in INPUTS.items():
        if args is not None:
            subprocess.run(["sox", "-V1", "-n"] + args, cwd=where, check=True)
    parts = []
    for i, (secs, kind) in enumerate([(2.5, "sine 440"), (1.2, None), (3, "sine 880"),
                                       (0.8, None), (2.5, "pinknoise"), (2, "sine 220")]):
        part = f"part{i}.wav"
        synth = ["trim", "0", str(secs)] if kind is None else ["synth", str(secs)] + kind.split()
        subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", part] + synth +
                       ["vol", "0.5"], cwd=where, check=True)
        parts.append(part)
    subprocess.run(["sox", "-V1"] + parts + ["in.wav"], cwd=where, check=True)
    for p in parts:
        os.remove(os.path.join(where, p))
    with open(os.path.join(where, "names.txt"), "w") as f:
        f.write("first.wav\n  second.wav  \n\nthird.wav\n")
    with open(os.path.join(where, "opts.txt"), "w") as f:
        f.write("# settings\n-lpf 4000\n-vol 0.8\n")
    # Raw PCM behind 100 bytes of something else.
    with open(os.path.join(where, "in.wav"), "rb") as f:
        data = f.read()
    with open(os.path.join(where, "raw.bin"), "wb") as f:
        f.write(b"x" * 100 + data[44:44 + 400000])


def cases():
    """(name, args, stdin file or None). The last two words are input and output."""
    out = []

    def add(name, args, stdin=None):
        out.append((name, args, stdin))

    stages = {
        "copy": [],
        "vol": ["-vol", "0.5"],
        "volclip": ["-vol", "3"],
        "volclip-nsat": ["-vol", "3", "-nsat"],
        "lpf": ["-lpf", "5000"],
        "hpf": ["-hpf", "300"],
        "bpf": ["-bpf", "300", "3000"],
        "bsf": ["-bsf", "1000", "2000"],
        "lpf-long": ["-lpf", "4000", "-firln", "255", "-db", "80"],
        "iir-lpf": ["-iir_lpf", "3000"],
        "iir-hpf": ["-iir_hpf", "200"],
        "iir-bpf": ["-iir_bpf", "500", "2000"],
        "demp": ["-demp"],
        "eq": ["-eq", "10", "3", "-3", "6", "0", "-6", "2", "1", "0", "-2", "4"],
        "eq-log": ["-eq", "5", "3", "-3", "6", "0", "-6", "-eqlog", "-eqln", "255"],
        "dyn": ["-dyn", "0.3", "0.5", "0.9"],
        "med": ["-med"],
        "med7": ["-medln", "7", "-med"],
        "med-vol": ["-med", "-vol", "0.7"],
        "adp": ["-adp"],
        "adp-ln": ["-adp", "-adpln", "31", "-adplate", "100"],
        "adptrain": ["-adp", "-adptrain"],
        "mdct": ["-mdct", "0.1", "10"],
        "mdct-ln": ["-mdct", "0.2", "50", "-mdctln", "512"],
        "fft": ["-fft", "0.1", "10"],
        "dwt": ["-dwt", "10"],
        "ofs": ["-ofs", "100", "-100"],
        "autoofs": ["-autoofs"],
        "mix": ["-mix", "30"],
        "phinv": ["-phinv"],
        "addsin": ["-addsin", "2", "440", "40", "0", "1000", "30", "90"],
        "addspc": ["-addspc", "0.5", "0.3"],
        "mixfile": ["-mixfile", "0.5", "0.5", "mix.wav"],
        "chain": ["-lpf", "6000", "-iir_hpf", "100", "-eq", "3", "2", "0", "-2", "-dyn", "0.4",
                  "0.5", "1", "-vol", "0.9"],
        "chain2": ["-med", "-adp", "-mdct", "0.1", "5", "-phinv", "-ofs", "10", "20"],
        "chain3": ["-hpf", "100", "-iir_lpf", "8000", "-mixfile", "1", "0.3", "mix.wav",
                   "-addsin", "1", "100", "50", "0", "-mix", "60"],
    }
    for name, args in stages.items():
        add(f"stage-{name}", args + [IN, "out.wav"])
        add(f"stage-{name}-m8", args + ["m8.wav", "out.wav"])
    for name in ["lpf", "iir-bpf", "eq", "dyn", "med", "adp", "mdct", "chain", "vol", "mixfile"]:
        add(f"stage-{name}-m16", stages[name] + ["m16.wav", "out.wav"])
    add("rsmp", ["-rsmp", "s48.wav", "out.wav"])
    add("rsmp-lpf", ["-rsmp", "-lpf", "8000", "s48.wav", "out.wav"])
    add("rsmp-split", ["-rsmp", "-split", "2", "s48.wav", "out.wav"])
    add("rsmp-stdout", ["-rsmp", "s48.wav", "stdout"])
    add("rsmp-cut", ["-rsmp", "-cut", "1", "3", "s48.wav", "out.wav"])
    add("rsmp-normal", ["-rsmp", "-normal", "0.9", "s48.wav", "out.wav"])
    add("rsmp-44", ["-rsmp", IN, "out.wav"])

    for buf in [4, 8, 16, 32, 64, 128, 256, 512, 1024, 3]:
        for name in ["copy", "vol", "lpf-long", "med", "adp", "mdct", "chain"]:
            add(f"buf{buf}-{name}", ["-buf", str(buf)] + stages[name] + [IN, "out.wav"])
        add(f"buf{buf}-split", ["-buf", str(buf), "-split", "2.5", IN, "out.wav"])
        add(f"buf{buf}-nosound", ["-buf", str(buf), "-nosound", "0.5", "20", IN, "out.wav"])
        add(f"buf{buf}-stdio", ["-buf", str(buf), "-lpf", "5000", "stdin", "stdout"], IN)
        add(f"buf{buf}-rsmp", ["-buf", str(buf), "-rsmp", "s48.wav", "out.wav"])
        add(f"buf{buf}-cutsplit", ["-buf", str(buf), "-vol", "0.9", "-cut", "1.3", "9.7",
                                   "-splitkbyte", "300", IN, "out.wav"])

    norms = {
        "normal": ["-normal", "0.9"],
        "normal-db": ["-normal_db", "-3"],
        "normal-avg": ["-normal_avg", "-20"],
        "normal-rms": ["-normal_rms", "-18"],
        "normal-avg-limit": ["-normal_avg_limit", "-12", "-1", "50"],
        "normal-rms-limit": ["-normal_rms_limit", "-10", "-0.5", "300"],
        "reg": ["-reg", "0.8"],
    }
    for name, args in norms.items():
        add(f"{name}-copy", args + [IN, "out.wav"])
        add(f"{name}-lpf", args + ["-lpf", "5000", IN, "out.wav"])
        add(f"{name}-split", args + ["-split", "3", IN, "out.wav"])
        add(f"{name}-loud", args + ["loud.wav", "out.wav"])
    add("normal-stdout", ["-normal", "0.9", "-lpf", "4000", IN, "stdout"])
    add("normal-m8", ["-normal", "0.5", "m8.wav", "out.wav"])

    fades = [["-fin", "1"], ["-fout", "1.5"], ["-fin", "0.5", "-fout", "0.5"],
             ["-fin", "10"], ["-fin", "1", "-normal", "0.8"]]
    for i, f in enumerate(fades):
        add(f"fade{i}-copy", f + [IN, "out.wav"])
        add(f"fade{i}-vol", f + ["-vol", "0.8", IN, "out.wav"])
        add(f"fade{i}-split", f + ["-split", "4", IN, "out.wav"])
    add("fade-stdout", ["-fin", "1", "-vol", "0.8", IN, "stdout"])

    cuts = {
        "cut": ["-cut", "1", "5"],
        "cut-clock": ["-cut", "0:0:1.5", "0:0:4"],
        "cuttail": ["-cuttail", "1", "2"],
        "cutm": ["-cutm", "2", "1", "2", "3", "4.5"],
        "cutb": ["-cutb", "44", "400000"],
        "cutmb": ["-cutmb", "2", "1000", "40000", "200000", "80000"],
        "headcutting": ["-headcutting", "100"],
        "headcut": ["-headcut", "2"],
        "cut-past": ["-cut", "5", "100"],
        "cut-bad": ["-cut", "6", "2"],
    }
    for name, args in cuts.items():
        add(f"{name}-copy", args + [IN, "out.wav"])
        add(f"{name}-lpf", args + ["-lpf", "5000", IN, "out.wav"])
        add(f"{name}-split", args + ["-split", "1.5", "-vol", "0.9", IN, "out.wav"])
    add("cut-stdin", ["-cut", "1", "3", "stdin", "out.wav"], IN)

    splits = {
        "split": ["-split", "3"],
        "split2": ["-split2", "3", "1", "2", "2.5"],
        "split3": ["-split3", "3", "2", "5", "7.5"],
        "split3-eq": ["-split3", "2", "2", "2"],
        "splitkbyte": ["-splitkbyte", "400"],
        "splitbm": ["-splitbm", "3", "100000", "300000", "50000"],
        "nosound": ["-nosound", "0.5", "20"],
        "nosnd2": ["-nosnd2", "0.5", "100", "20"],
        "nosound-d0": ["-nosound_detail", "0", "0.5", "100", "20"],
        "nosound-d1": ["-nosound_detail", "1", "0.5", "100", "20"],
        "nosound-d2": ["-nosound_detail", "2", "0.5", "100", "20"],
        "nosound-dd": ["-nosound_detail2", "1", "0.5", "100", "20", "1", "0.5", "100"],
        "nosound-stop": ["-nosound_stop", "1", "20"],
        "outfile": ["-split", "3", "-outfile", "names.txt"],
    }
    for name, args in splits.items():
        add(f"{name}-copy", args + [IN, "out.wav"])
        add(f"{name}-med", args + ["-med", IN, "out.wav"])
        add(f"{name}-stdout", args + ["-vol", "0.9", IN, "stdout"])
    add("split-addspc", ["-split", "3", "-addspc", "0.2", "0.1", IN, "out.wav"])
    add("split-template", ["-split", "3", "-udef1", "abc", IN, "o_%1.wav"])
    add("split-noext", ["-split", "4", IN, "out"])
    add("nosound-m8", ["-nosound", "0.3", "5", "m8.wav", "out.wav"])

    add("stdin-copy", ["stdin", "out.wav"], IN)
    add("stdin-dash", ["-vol", "0.5", "-", "out.wav"], IN)
    add("stdin-split", ["-split", "2", "stdin", "out.wav"], IN)
    add("stdout-copy", [IN, "stdout"])
    add("stdout-med", ["-med", "m8.wav", "stdout"])
    add("stdout-cut", ["-cut", "1", "3", IN, "stdout"])
    add("stdin-endless", ["-endless", "-lpf", "3000", "stdin", "stdout"], IN)
    add("nosignal", ["-nosignal", "3", "22050", "1", "16", "-addsin", "1", "440", "60", "0",
                     "nosignal", "out.wav"])
    add("nosignal-st", ["-nosignal", "2", "8000", "2", "8", "nosignal", "stdout"])
    add("headofs", ["-headofs", "100", "44100", "2", "16", "raw.bin", "out.wav"])
    add("headofs-lpf", ["-headofs", "100", "44100", "2", "16", "-lpf", "3000", "raw.bin",
                        "out.wav"])
    add("text", ["-text", IN, "out.txt"])
    add("text-cut-vol", ["-text", "-cut", "1", "1.1", "-vol", "0.5", "m8.wav", "out.txt"])
    add("text-normal", ["-text", "-normal", "0.7", "-cut", "0", "0.2", IN, "out.txt"])
    # -info is left out: since the loudness block was added to its report
    # (integrated loudness, range, true peak) it differs from builds before.
    add("text-stages", ["-text", "-lpf", "3000", "-mix", "40", "-ofs", "5", "5", "-adp", "-med",
                        "-dyn", "0.3", "0.5", "1", "-phinv", "-iir_hpf", "100", "-eq", "2", "1", "1",
                        "-mdct", "0.1", "5", "-split", "2", "-nosound", "1", "20", "-vol", "0.5",
                        "-addsin", "1", "440", "40", "0", "-autoofs", IN, "out.txt"])
    add("text-rsmp", ["-text", "-rsmp", "-cut", "0", "0.1", "s48.wav", "out.txt"])
    add("text-buf-small", ["-text", "-buf", "4", "-lpf", "3000", "-firln", "1023", IN, "out.txt"])
    add("silent", ["-silent", "-lpf", "3000", IN, "out.wav"])
    add("settings-file", ["-f", "opts.txt", IN, "out.wav"])
    add("same-name", ["-vol", "0.5", IN, IN])
    add("same-name-copy", ["m16.wav", "m16.wav"])
    add("del", ["-del", "-vol", "0.5", "mix.wav", "out.wav"])
    add("exec", ["-exec_nowin", "true", "-split", "4", IN, "out.wav"])
    add("firout", ["-lpf", "3000", "-firout", IN, "out.wav"])
    add("iirout", ["-iir_lpf", "3000", "-iirout", IN, "out.wav"])
    add("eqout", ["-eq", "3", "3", "0", "-3", "-eqout", IN, "out.wav"])
    add("dynout", ["-dyn", "0.3", "0.5", "0.9", "-dynout", IN, "out.wav"])
    add("adpout", ["-adp", "-adpout", IN, "out.wav"])
    add("adpout-m16", ["-adp", "-adptrain", "-adpout", "m16.wav", "out.wav"])
    # The training pass must leave the silence, the split and the mixing file
    # to the real pass.
    add("adptrain-mixfile-split", ["-adp", "-adptrain", "-mixfile", "1", "0.5", "mix.wav",
                                   "-split", "1.5", IN, "out.wav"])
    add("adptrain-nosound-mixfile", ["-adp", "-adptrain", "-nosound", "0.5", "20", "-mixfile",
                                     "0.7", "0.7", "mix.wav", IN, "out.wav"])
    add("adptrain-headcut-addsin", ["-adp", "-adptrain", "-headcut", "2", "-addsin", "1", "300",
                                    "50", "0", IN, "out.wav"])
    add("buf-too-small", ["-buf", "4", "-lpf", "3000", "-firln", "1023", "-mdct", "0.1", "1",
                          "-mdctln", "8192", IN, "out.wav"])
    add("eq0", ["-eq", "0", IN, "out.wav"])
    add("eq0-lpf", ["-eq", "0", "-lpf", "3000", "-mdct", "0.1", "10", IN, "out.wav"])
    add("eq0-out", ["-eq", "0", "-eqout", IN, "out.wav"])
    add("eq0-med", ["-eq", "0", "-med", "m8.wav", "out.wav"])
    add("mdct-eq-split", ["-mdct", "0.1", "10", "-eq", "3", "1", "0", "-1", "-split", "2.5",
                          IN, "out.wav"])
    add("mdct-adp-split", ["-buf", "64", "-mdct", "0.1", "10", "-adp", "-split", "1.7", IN,
                           "out.wav"])
    add("autoofs-split", ["-autoofs", "-lpf", "3000", "-split", "1.3", IN, "out.wav"])
    add("autoofs-nosound", ["-autoofs", "-nosound", "0.5", "20", IN, "out.wav"])
    add("mixfile-split", ["-mixfile", "1", "0.5", "mix.wav", "-addsin", "1", "300", "50", "0",
                          "-split", "1.5", IN, "out.wav"])
    add("fir-band-order", ["-bpf", "3000", "1000", IN, "out.wav"])
    add("fir-above-half", ["-lpf", "15000", "m8.wav", "out.wav"])
    add("fir-even", ["-lpf", "3000", "-firln", "64", IN, "out.wav"])
    add("eq-even", ["-eq", "3", "1", "0", "-1", "-eqln", "64", IN, "out.wav"])
    add("adpout-stereo-split", ["-adp", "-adpout", "-split", "5", IN, "out.wav"])
    add("mix-mono", ["-mix", "50", "m8.wav", "out.wav"])
    add("unknown-option", ["-nosuch", IN, "out.wav"])
    add("too-few", [IN])
    add("missing-input", ["nothere.wav", "out.wav"])
    add("mixfile-wrong", ["-mixfile", "1", "1", "m8.wav", IN, "out.wav"])
    add("number-warnings", ["-lpf", "8k", "-split", "2m", "-cut", "0", "1:30", IN, "out.wav"])

    pipe = ["-pipeout", "dd of=%b.pipe status=none"]
    add("pipe-copy", pipe + [IN, "out.wav"])
    add("pipe-lpf", pipe + ["-lpf", "4000", IN, "out.wav"])
    add("pipe-split", pipe + ["-split", "4", IN, "out.wav"])
    add("pipe-split-med", pipe + ["-split", "4", "-med", IN, "out.wav"])
    add("pipe-nosound", pipe + ["-nosound", "0.5", "20", IN, "out.wav"])
    add("pipe-cut", pipe + ["-cut", "1", "4", IN, "out.wav"])
    add("pipe-rsmp", pipe + ["-rsmp", "s48.wav", "out.wav"])
    add("pipe-normal", pipe + ["-normal", "0.9", "-vol", "0.5", IN, "out.wav"])
    add("pipe-stdin", pipe + ["-vol", "0.5", "stdin", "out.wav"], IN)
    add("pipe-pipebuf", pipe + ["-pipebuf", "4", "-buf", "1024", "-lpf", "3000", IN, "out.wav"])
    add("pipe-fails", ["-pipeout", "sh -c \"cat >/dev/null; exit 3\"", "-vol", "0.5", IN, "out.wav"])
    add("pipe-fails-copy", ["-pipeout", "sh -c \"cat >/dev/null; exit 3\"", IN, "out.wav"])
    add("pipe-missing", ["-pipeout", "sondrix-no-such-command", IN, "out.wav"])
    add("pipe-splitkbr", ["-pipeout", "dd of=out.wav status=none", "-splitkbr", "300",
                          "-vol", "0.8", IN, "out.wav"])
    add("splitkbr-file", ["-splitkbr", "300", "-vol", "0.8", IN, "out.wav"])
    for buf in [4, 64, 1024]:
        add(f"pipe-buf{buf}", pipe + ["-buf", str(buf), "-adp", "-split", "5", IN, "out.wav"])
    return out


# Cases whose results changed on purpose since the build the refactoring was
# first held to (features landed meanwhile): left out unless --all, so that
# comparing against that build shows only what a refactoring changed.
CHANGED_SINCE_REFERENCE = {
    # -rsmp became exact in length and time (outputs moved by the filter's
    # 77-frame delay, completed from silence at both ends).
    **{name: "-rsmp exact in length" for name in [
        "rsmp", "rsmp-lpf", "rsmp-split", "rsmp-stdout", "rsmp-cut", "rsmp-normal", "pipe-rsmp",
        "buf4-rsmp", "buf8-rsmp", "buf16-rsmp", "buf32-rsmp", "buf64-rsmp", "buf128-rsmp",
        "buf256-rsmp", "buf512-rsmp", "buf1024-rsmp", "buf3-rsmp"]},
    # A value clamped into its range gets a warning line in the report.
    **{name: "warning for a clamped value" for name in [
        "buf3-copy", "buf3-vol", "buf3-lpf-long", "buf3-med", "buf3-adp", "buf3-mdct",
        "buf3-chain", "buf3-split", "buf3-nosound", "buf3-stdio", "buf3-cutsplit",
        "normal-avg-limit-split", "fir-above-half"]},
    # The normalising report gives the peak in dB of the format's own full
    # scale (formats of any width).
    "normal-m8": "peak in dB of the format's full scale",
    # A piece of nothing but silence is no longer kept.
    "nosound-d0-copy": "silent pieces dropped", "nosound-d0-med": "silent pieces dropped",
    "pipe-nosound": "silent pieces dropped",
    # A wrong command line gets one line naming the fault instead of the usage.
    "unknown-option": "one-line command-line errors", "too-few": "one-line command-line errors",
    # A file or command that cannot be opened or started is followed by why.
    "missing-input": "errors say why", "pipe-missing": "errors say why",
}


def run_one(binary, where, args, stdin):
    env = dict(os.environ, SONDRIX_LANG="ja", SONDRIX_CHARSET="cp932")
    for k in ("LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE"):
        env.pop(k, None)
    stdin_f = open(os.path.join(where, stdin), "rb") if stdin else subprocess.DEVNULL
    try:
        p = subprocess.run(["sondrix"] + args, executable=binary, cwd=where, env=env,
                           stdin=stdin_f, capture_output=True, timeout=120)
        status, out, err = p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired as e:
        status, out, err = "timeout", e.stdout or b"", e.stderr or b""
    finally:
        if stdin:
            stdin_f.close()
    files = {}
    for name in sorted(os.listdir(where)):
        path = os.path.join(where, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                files[name] = f.read()
    return status, out, err, files


def compare(case, binaries, inputs, scratch):
    name, args, stdin = case
    results = []
    # The same directory for both: messages name the files by their full path.
    where = os.path.join(scratch, name)
    for binary in binaries:
        shutil.copytree(inputs, where)
        results.append(run_one(binary, where, args, stdin))
        shutil.rmtree(where)
    a, b = results
    diffs = []
    for what, x, y in (("status", a[0], b[0]), ("stdout", a[1], b[1]), ("stderr", a[2], b[2])):
        if x != y:
            diffs.append(what)
    for f in sorted(set(a[3]) | set(b[3])):
        if a[3].get(f) != b[3].get(f):
            diffs.append(f"file {f}")
    return name, args, a[0], diffs, a, b


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("old", nargs="?")
    ap.add_argument("new", nargs="?")
    ap.add_argument("-k", help="only cases whose name matches this regex")
    ap.add_argument("-j", type=int, default=8)
    ap.add_argument("--list", action="store_true")
    ap.add_argument("-v", action="store_true", help="show the stderr of differing cases")
    ap.add_argument("--all", action="store_true",
                    help="also the cases changed on purpose since the reference build")
    o = ap.parse_args()
    todo = [c for c in cases() if not o.k or re.search(o.k, c[0])]
    if not o.all:
        todo = [c for c in todo if c[0] not in CHANGED_SINCE_REFERENCE]
    if o.list:
        for n, a, s in todo:
            print(n, " ".join(a), f"< {s}" if s else "")
        return 0
    binaries = [os.path.abspath(o.old), os.path.abspath(o.new)]
    failed = 0
    statuses = {}
    with tempfile.TemporaryDirectory(prefix="sondrix-compare-") as scratch:
        inputs = os.path.join(scratch, "inputs")
        os.mkdir(inputs)
        make_inputs(inputs)
        with concurrent.futures.ThreadPoolExecutor(o.j) as pool:
            for name, args, status, diffs, a, b in pool.map(
                    lambda c: compare(c, binaries, inputs, scratch), todo):
                statuses[status] = statuses.get(status, 0) + 1
                if diffs:
                    failed += 1
                    print(f"DIFFERS {name}: {' '.join(args)}: {', '.join(diffs)}")
                    if o.v:
                        print("  old stderr:", a[2][-600:])
                        print("  new stderr:", b[2][-600:])
    summary = ", ".join(f"status {k}: {v}" for k, v in sorted(statuses.items(), key=str))
    print(f"{len(todo)} cases, {failed} differ ({summary})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
