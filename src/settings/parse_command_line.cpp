#include "settings/parse_command_line.h"

#include <algorithm>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/message.h"
#include "settings/option_table.h"
#include "settings/settings_text.h"
#include "settings/templates.h"
#include "settings/usage.h"

namespace sondrix {
namespace {

// Limits of the table. An argument longer than an entry (255 characters) or
// one entry more than the table holds (256) ends the run with a message:
// cutting a file name or dropping an argument would silently run another job.
// Only the program name (entry 0, never used as a name) is cut to fit. Text
// spliced from a settings file or a mapping is split by ExpandArgumentText,
// which refuses over-long entries the same way and gives at most 255 entries
// per text; a text holding more, or entries that do not fit after the ones
// before, are refused too.
void TooManyEntries() { Error("sondrix: 引数が多すぎます(%d 個まで)\n", kMaxArgumentEntries); }

bool AppendArgument(ArgumentTable& table, const std::string& arg) {
  if (table.Full()) {
    TooManyEntries();
    return false;
  }
  if (arg.size() > kMaxEntryChars) {
    Error("引数が長すぎます(%zu 文字まで): %.40s...\n", kMaxEntryChars, arg.c_str());
    return false;
  }
  return table.Append(arg);
}

// Splits an expansion text into the entries from the end of the table on.
// The text is split on its own first, so that entries that would not fit are
// refused rather than dropped.
bool Splice(const std::string& text, ArgumentTable& table) {
  ArgumentTable split;
  bool text_left = false;
  const int filled = ExpandArgumentText(text, split, 0, &text_left);
  if (filled < 0) return false;  // an entry too long (message printed)
  if (text_left || table.Count() + filled > kMaxArgumentEntries) {
    TooManyEntries();
    return false;
  }
  for (int i = 0; i < filled; ++i) table.Append(split.At(i));
  return true;
}

bool Expand(std::string& result, const std::string& tmpl, bool rewrite, std::vector<std::string>* args) {
  const RunSettings& s = g_Settings;
  std::string expanded;
  if (!ExpandTemplate(expanded, tmpl, RunTemplateInputs(s, s.szOutName), rewrite, args)) {
    return false;  // message printed
  }
  result = expanded;
  return true;
}

// Steps after the walk: names, special inputs and outputs, templates.
bool FinishSettings(const ArgumentTable& table, int used) {
  RunSettings& s = g_Settings;
  s.StartTime = GetLocalTimeNow();
  s.szInName = table.At(used + 1);
  s.szOutArg = table.At(used + 2);
  // "-" is standard output on the output side as it is standard input on the
  // input side; with -pipeout the name only feeds the template codes.
  if (s.szOutArg == "-" && !s.bPipeOut) s.szOutArg = "stdout";

  if ((s.nSilenceMode >= 1 && s.nSilenceMode <= 3) || s.bSplit) {
    std::string name;
    if (!MakeOutputName(s.szOutArg, 0, name)) return false;
    s.szOutName = name;
  } else {
    s.szOutName = s.szOutArg;
  }
  // The output name's own codes refer to its unexpanded text.
  if (!Expand(s.szOutName, s.szOutName, false, nullptr)) return false;
  s.szOutFileName = s.szOutName;

  if (s.szInName == "stdin" || s.szInName == "-") {
    s.bStdin = true;
    s.bEndless = true;
  }
  if (s.szInName == "nosignal") {
    s.bNoSignal = true;
    if (s.InFormat.nSamplesPerSec == 0) {
      s.InFormat = MakeWavFormat(1, 22050, 16);
      s.nDataSize = s.InFormat.nAvgBytesPerSec * 180;
      s.nNoSignalTime = 180;
    }
  }

  if (s.bExec && !Expand(s.szExecCmd, s.szExecTemplate, false, &s.ExecArgs)) return false;
  if (s.bPipeOut) {
    s.bStdout = true;
    if (!Expand(s.szPipeCmd, s.szPipeTemplate, true, &s.PipeArgs)) return false;
    s.szOutName = "stdout";
  } else if (s.szOutArg == "waveout") {
    s.bStdout = true;
    s.bWaveOut = true;
    s.szOutName = "waveout";
  }
  if (s.szOutArg == "stdout") {
    s.bStdout = true;
    s.szOutName = "stdout";
  }
  return true;
}

}  // namespace

bool BuildArgumentTable(int argc, char** argv, ArgumentTable& table) {
  if (argc < 1) return false;
  table.Truncate(0);
  table.Append(std::string(argv[0]).substr(0, kMaxEntryChars));
  int last = argc;  // -fmap takes the last argument away as its handle
  for (int k = 1; k < last; ++k) {
    const std::string arg = argv[k];
    if (arg == "-fmap") {
      std::string text;
      if (!ReadMappedArguments(argc, argv, text)) return false;
      last = argc - 1;
      if (!Splice(text, table)) return false;
    } else if (arg == "-f") {
      // -f with nothing after it names no file: a message, not a guess.
      if (k + 1 >= last) {
        Error("sondrix: -f の後に設定ファイル名がありません\n");
        return false;
      }
      std::string text;
      if (!ReadSettingsFile(argv[++k], text)) return false;
      if (!Splice(text, table)) return false;
    } else if (!AppendArgument(table, arg)) {
      return false;
    }
  }
  return true;
}

namespace {

// -info is a mode: every entry after it is an input to report on.
ParseResult TakeInfoNames(const ArgumentTable& table, int first, RunSettings& s, CommandLineFault* fault) {
  if (first >= table.Count()) {
    if (fault) fault->option = "-info";
    return ParseResult::kUsage;
  }
  s.bInfoOnly = true;
  s.InfoNames.clear();
  for (int k = first; k < table.Count(); ++k) s.InfoNames.push_back(table.At(k));
  s.szInName = s.InfoNames.front();
  return ParseResult::kOk;
}

// The one-line form of a wrong command line, as other command-line tools
// give it: what is wrong, and where the help is. It never waits for a key.
void PrintCommandLineFault(ParseResult result, const std::string& unknown, const CommandLineFault& fault) {
  if (result == ParseResult::kUnknownOption && (unknown.empty() || unknown[0] != '-')) {
    // A word too many: the names are the last two words.
    Error("sondrix: '%s' はオプションではありません(入力と出力のファイル名は最後の 2 語です)\n", unknown.c_str());
  } else if (result == ParseResult::kUnknownOption) {
    Error("sondrix: '%s' は不明なオプションです\n", unknown.c_str());
  } else if (fault.option == "-info") {
    Error("sondrix: -info の後に入力ファイル名がありません\n");
  } else if (!fault.option.empty()) {
    Error("sondrix: オプション %s は値を %d 個取り、その後に入力と出力のファイル名が必要です\n",
            fault.option.c_str(), fault.values);
  } else if (fault.names == 1) {
    Error("sondrix: 出力ファイル名がありません\n");
  } else {
    Error("sondrix: 入力と出力のファイル名がありません\n");
  }
  Error("詳しくは 'sondrix --help' を見て下さい\n");
}

}  // namespace

ParseResult ParseArguments(int argc, char** argv, std::string* unknown_entry, CommandLineFault* fault) {
  if (argc < 3) {
    if (fault) fault->names = argc > 1 ? argc - 1 : 0;
    if (argc == 2 && std::string_view(argv[1]) == "-info" && fault) fault->option = "-info";
    return ParseResult::kUsage;
  }
  RunSettings& s = g_Settings;
  s.szUdef1.clear();
  s.szUdef2.clear();
  s.szUdef3.clear();
  std::fill(std::begin(s.dSplitTime), std::end(s.dSplitTime), 0.0);
  std::fill(std::begin(s.nSplitByteList), std::end(s.nSplitByteList), 0u);
  s.InFormat = WavFormat();
  s.OutFormat = WavFormat();
  s.nDataSize = 0;
  s.NumberWarnings.clear();
  s.GivenOptions.clear();
  s.InfoNames.clear();

  ArgumentTable table;
  if (!BuildArgumentTable(argc, argv, table)) return ParseResult::kFailed;

  const int n = table.Count();
  int i = 1;
  int used = 0;  // entries taken by options and their arguments
  const char* last_option = nullptr;
  int last_values = 0;
  while (i < n) {
    // -info may follow other options, and may stand where the names stand.
    if (table.At(i) == "-info") return TakeInfoNames(table, i + 1, s, fault);
    if (i >= n - 2) {
      // "-silent -info": the mode without a name, not the names "-silent" and "-info".
      if (table.At(n - 1) == "-info") return TakeInfoNames(table, n, s, fault);
      break;
    }
    const OptionSpec* option = FindOption(table.At(i));
    if (option == nullptr || option->scope == OptionScope::kFirstEntryOnly) {
      if (unknown_entry) *unknown_entry = table.At(i);
      return ParseResult::kUnknownOption;
    }
    int k = ApplyOption(*option, table, i, s);
    if (k == kListFailed) return ParseResult::kFailed;
    s.GivenOptions.push_back(option->name);
    last_option = option->name;
    last_values = k;
    i += k + 1;
    used += k + 1;
  }
  // Exactly the program name, the options and the two names. Short of that,
  // the last option's values have run into the places of the names.
  if (n - used != 3) {
    if (fault && last_option) {
      fault->option = last_option;
      fault->values = last_values;
    }
    return ParseResult::kUsage;
  }

  return FinishSettings(table, used) ? ParseResult::kOk : ParseResult::kFailed;
}

int ParseCommandLine(int argc, char** argv) {
  std::string unknown;
  CommandLineFault fault;
  const ParseResult result = ParseArguments(argc, argv, &unknown, &fault);
  if (result == ParseResult::kOk) return 1;
  if (result == ParseResult::kFailed) return 0;
  if (!kUsagePagesOnErrors) {
    // No arguments at all asks what the program is: the help, unpaged.
    if (argc <= 1) {
      PrintUsageUnpaged();
    } else {
      PrintCommandLineFault(result, unknown, fault);
    }
    return 0;
  }
  if (result == ParseResult::kUnknownOption) {
    Error("sondrix:[%s] は不正なオプションです\n", unknown.c_str());
    WaitForKey();
  }
  PrintUsage();
  return 0;
}

}  // namespace sondrix
