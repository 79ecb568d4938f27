// SPDX-License-Identifier: MIT
// falbrin-cli in the user's language: Chinese under a Chinese locale, English under any other, the
// JSON and the numbers alike under every locale; and the zh_CN catalogue's failures word for word
// the core's own texts. The locales are made without root by make-locales.sh (LOCPATH).
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "CommandLineTexts.hpp"
#include "CoreTexts.hpp"
#include "ExportTestSupport.hpp"
#include "Failure.hpp"
#include "Process.hpp"
#include "SpokenTexts.hpp"
#include "Told.hpp"
#include "Translate.hpp"
#include "WaveBuilder.hpp"

namespace falbrin {
namespace {

// Checks which language the program speaks under given locale variables, in two ways. Most tests
// start it through cliUnder(), with a cleared set of locale variables, and compare its streams
// with literal texts, with a run under C, or by looking for Chinese characters through
// holdsChinese(). The Catalogue tests instead call the translation functions inside this process,
// after switching its own message locale, and compare them with the core's texts. Tests that need
// a generated locale ask missingLocale() first and are skipped when it is absent.
const std::filesystem::path locales = FALBRIN_TEST_LOCPATH;

// Empty when the locale is there, otherwise the reason to give for skipping. The name must be
// spelled as its directory is, such as zh_CN.UTF-8 with the encoding.
std::string missingLocale(std::string_view name) {
    if (std::filesystem::exists(locales / name / "LC_MESSAGES")) {
        return {};
    }
    return "the locale " + std::string(name) + " could not be made in " + locales.string() +
           " (make-locales.sh needs localedef and Debian's locales package)";
}

// falbrin-cli with none of the user's locale variables but `variables`, the made locales on LOCPATH.
test::ProcessResult cliUnder(const std::vector<std::string>& variables, const std::vector<std::string>& arguments) {
    // env reads its -u options first, then the assignments, then the command, so the parts must be
    // added in this order. The result looks like env -u LANGUAGE ... LOCPATH=... LANG=C, followed
    // by the program and its arguments. Without the -u options a variable of the person running
    // the tests, such as LC_ALL, would outrank the case's LANG.
    std::vector<std::string> argv{"env"};
    for (const char* name : {"LANGUAGE", "LC_ALL", "LANG", "LC_MESSAGES", "LC_NUMERIC", "LC_CTYPE"}) {
        argv.insert(argv.end(), {"-u", name});
    }
    argv.push_back("LOCPATH=" + locales.string());
    argv.insert(argv.end(), variables.begin(), variables.end());
    argv.push_back(FALBRIN_CLI_PATH);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return test::runProcess(argv);
}

// Any character of the CJK blocks or the full-width forms, as UTF-8.
bool holdsChinese(std::string_view text) {
    // The characters looked for take three bytes in UTF-8, hence the limit of i + 2. Lead bytes E3
    // to E9 cover U+3000 to U+9FFF, and EF with BC to BF covers U+FF00 to U+FFFF; the full-width
    // colon, EF BC 9A, is found by the second test. Bytes inside a character lie between 80 and BF
    // and so cannot pass for a lead byte.
    for (std::size_t i = 0; i + 2 < text.size(); ++i) {
        // char may be signed, and a negative value would fail the comparisons with E3 and above.
        const auto lead = static_cast<unsigned char>(text[i]);
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if ((lead >= 0xE3 && lead <= 0xE9) || (lead == 0xEF && next >= 0xBC && next <= 0xBF)) {
            return true;
        }
    }
    return false;
}

// Even the folder is missing, so inspect has to fail. The path shows up twice in the expected
// line, once as the prefix and once inside the message.
const std::string gone = "/falbrin-no-such-folder/gone.wav";

// One run of the program and what it should say. The last argument decides how the text is judged,
// so arguments must not be empty.
struct LanguageCase {
    const char* name;
    // Assignments in the form NAME=value, handed to env as they are.
    std::vector<std::string> variables;
    std::vector<std::string> arguments;
    bool onStandardError;
    std::string expected;  // the whole stream, or for --help a piece of it
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The usage line of inspect in Chinese and, below, in English. A usage error prints it after its
// own message.
const std::string zhUsage = "用法：falbrin-cli inspect [--json] [-j N] [-r] FILE|DIR...\n";
const std::string cUsage = "usage: falbrin-cli inspect [--json] [-j N] [-r] FILE|DIR...\n";

// The parameterized tests run under the name HelpFailureUsage/SpokenLanguage, so the plain TEST
// cases further down can share the name SpokenLanguage without clashing with this fixture.
class SpokenLanguage : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(SpokenLanguage, FollowsTheLocaleOfMessages) {
    const LanguageCase& c = GetParam();
    for (const std::string& variable : c.variables) {
        const std::string locale = variable.substr(variable.find('=') + 1);
        // Only a value with a territory, such as de_DE.UTF-8, has to exist among the made locales.
        // C, C.UTF-8 and the bare zh of LANGUAGE have no underscore and are not looked up.
        if (locale != "C" && locale.find('_') != std::string::npos) {
            if (const std::string missing = missingLocale(locale); !missing.empty()) {
                // GTEST_SKIP returns from the test, so the program is not started at all.
                GTEST_SKIP() << missing;
            }
        }
    }
    const test::ProcessResult result = cliUnder(c.variables, c.arguments);
    // A reference into result, which has to stay alive as long as stream is used.
    const std::string& stream = c.onStandardError ? result.err : result.out;
    // Help succeeds and is long, so a piece of it is enough. The other cases must fail, with any
    // status but zero, and are compared with the entire stream, which also rules out extra lines.
    if (c.arguments.back() == "--help") {
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(stream.find(c.expected), std::string::npos) << stream;
    } else {
        EXPECT_NE(result.exitStatus, 0);
        EXPECT_EQ(stream, c.expected);
    }
}

// The failure cases walk through the precedence of the variables. LC_ALL and LC_MESSAGES beat
// LANG, so LANG=zh_CN.UTF-8 with LC_MESSAGES=C speaks English, while LANGUAGE=zh turns a German
// locale to Chinese. zh_TW gets the same Chinese text as zh_CN, and German without LANGUAGE falls
// back to English.
INSTANTIATE_TEST_SUITE_P(
    HelpFailureUsage, SpokenLanguage,
    ::testing::Values(
        LanguageCase{"HelpUnderZhCN",
                     {"LANG=zh_CN.UTF-8"},
                     {"--help"},
                     false,
                     "将立体声、5.1 和 7.1 WAVE 母带拆分为单声道文件，并测量其响度（也可测量单声道文件）。\n"
                     "用法：falbrin-cli [-h] [-V] COMMAND [OPTIONS] FILE|DIR...\n"
                     "      falbrin-cli inspect [--json] [-j N] [-r] FILE|DIR...\n"},
        LanguageCase{"HelpUnderC",
                     {"LANG=C"},
                     {"--help"},
                     false,
                     "Splits stereo, 5.1 and 7.1 WAVE masters into mono files and measures their loudness (mono "
                     "files too).\nusage: falbrin-cli [-h] [-V] COMMAND [OPTIONS] FILE|DIR...\n"
                     "       falbrin-cli inspect [--json] [-j N] [-r] FILE|DIR...\n"},
        LanguageCase{
            "CommandHelpUnderZhCN",
            {"LC_ALL=zh_CN.UTF-8"},
            {"split", "--help"},
            false,
            "\n参数:\n  FILE|DIR...                   WAVE、BWF 或 RF64 文件，或包含这些文件的文件夹\n\n选项:\n"
            "  -h,--help                     显示此帮助并退出\n"},
        LanguageCase{"CommandHelpUnderC",
                     {"LC_ALL=C"},
                     {"split", "--help"},
                     false,
                     "\nArguments:\n  FILE|DIR...                   a WAVE, BWF or RF64 file, or a folder of them\n\n"
                     "Options:\n  -h,--help                     print this help and exit\n"},
        LanguageCase{
            "FailureUnderZhCN", {"LANG=zh_CN.UTF-8"}, {"inspect", gone}, true, gone + ": 找不到源文件：" + gone + "\n"},
        LanguageCase{"FailureUnderC",
                     {"LANG=C"},
                     {"inspect", gone},
                     true,
                     gone + ": Cannot find the source file: " + gone + "\n"},
        LanguageCase{"FailureUnderCUTF8",
                     {"LANG=C.UTF-8"},
                     {"inspect", gone},
                     true,
                     gone + ": Cannot find the source file: " + gone + "\n"},
        LanguageCase{"FailureUnderAnotherLanguage",
                     {"LANG=de_DE.UTF-8"},
                     {"inspect", gone},
                     true,
                     gone + ": Cannot find the source file: " + gone + "\n"},
        LanguageCase{
            "FailureUnderZhTW", {"LANG=zh_TW.UTF-8"}, {"inspect", gone}, true, gone + ": 找不到源文件：" + gone + "\n"},
        LanguageCase{"FailureUnderLanguageZh",
                     {"LANG=de_DE.UTF-8", "LANGUAGE=zh"},
                     {"inspect", gone},
                     true,
                     gone + ": 找不到源文件：" + gone + "\n"},
        LanguageCase{"FailureUnderMessagesOfC",
                     {"LANG=zh_CN.UTF-8", "LC_MESSAGES=C"},
                     {"inspect", gone},
                     true,
                     gone + ": Cannot find the source file: " + gone + "\n"},
        LanguageCase{"FailureUnderAllOfC",
                     {"LANG=zh_CN.UTF-8", "LC_ALL=C"},
                     {"inspect", gone},
                     true,
                     gone + ": Cannot find the source file: " + gone + "\n"},
        LanguageCase{"UsageErrorUnderZhCN",
                     {"LANG=zh_CN.UTF-8"},
                     {"inspect", "--jsn"},
                     true,
                     "falbrin-cli inspect: 未知选项 --jsn；您是指 --json 吗？\n" + zhUsage},
        LanguageCase{"UsageErrorUnderC",
                     {"LANG=C"},
                     {"inspect", "--jsn"},
                     true,
                     "falbrin-cli inspect: unknown option --jsn; did you mean --json?\n" + cUsage},
        LanguageCase{"OptionsThatExcludeEachOtherUnderZhCN",
                     {"LANG=zh_CN.UTF-8"},
                     {"split", "--order", "film", "--fallback-order", "smpte", "-o", "/tmp", gone},
                     true,
                     "falbrin-cli split: --order 不能与 --fallback-order 同时使用\n用法：falbrin-cli split [--order "
                     "automatic|smpte|film | --fallback-order smpte|film] [--json] [-q] [-j N] [-r] -o DIR "
                     "FILE|DIR...\n"},
        LanguageCase{"MissingFileUnderZhCN",
                     {"LANG=zh_CN.UTF-8"},
                     {"inspect"},
                     true,
                     "falbrin-cli inspect: 未给出 FILE\n" + zhUsage},
        LanguageCase{
            "MissingFileUnderC", {"LANG=C"}, {"inspect"}, true, "falbrin-cli inspect: no FILE given\n" + cUsage}),
    [](const ::testing::TestParamInfo<LanguageCase>& param) { return std::string(param.param.name); });

// A six-channel file without markings: inspect hints at the order options, radar and split fail.
std::string unmarkedMaster(const test::TemporaryDirectory& dir) {
    const auto path = dir / "unmarked.wav";
    test::fiveOne(test::Container::riff, 16, test::SampleCoding::pcm, 0).audio(4800).writeTo(path);
    return path.string();
}

// Runs the same failing command in both languages and compares the whole error stream, so the hint
// must be in the language of the message before it.
TEST(SpokenLanguage, TheFailureOfAFileWithoutAnOrderTellsTheOptionsInEachLanguage) {
    if (const std::string missing = missingLocale("zh_CN.UTF-8"); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    test::TemporaryDirectory dir;
    const std::string path = unmarkedMaster(dir);
    const test::ProcessResult zh = cliUnder({"LANG=zh_CN.UTF-8"}, {"radar", path});
    // The Chinese sentence ends in a full-width stop and the hint follows directly; the English
    // line below needs a space between the two.
    EXPECT_EQ(zh.err, path + ": 请先确认六个输入声道。" + std::string(test::cliText::jsonOrderHint) + "\n");
    const test::ProcessResult c = cliUnder({"LANG=C"}, {"radar", path});
    EXPECT_EQ(c.err, path + ": First confirm the six input channels. " + std::string(test::cliText::orderHint) + "\n");
}

TEST(SpokenLanguage, JsonIsTheSameUnderEveryLocale) {
    if (const std::string missing = missingLocale("zh_CN.UTF-8"); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    test::TemporaryDirectory dir;
    const std::string path = unmarkedMaster(dir);
    // Covers a success beside a missing file, a measurement with a check, a failure with a hint,
    // and a command without files. The trace message below reads command[1], so an entry needs at
    // least two elements.
    const std::vector<std::vector<std::string>> commands{
        {"inspect", "--json", path, gone},
        {"radar", "--json", "--order", "smpte", "--check", "r128", path},
        {"radar", "--json", path},
        {"profiles", "--json"},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + " " + command[1] + " " + command.back());
        const test::ProcessResult c = cliUnder({"LC_ALL=C"}, command);
        // Without this a program that printed nothing under any locale would pass, since two empty
        // texts are equal.
        ASSERT_FALSE(c.out.empty()) << c.err;
        EXPECT_EQ(cliUnder({"LANG=zh_CN.UTF-8"}, command).out, c.out);
        EXPECT_EQ(cliUnder({"LC_ALL=zh_CN.UTF-8", "LC_NUMERIC=de_DE.UTF-8"}, command).out, c.out);
    }
    // The failures in it are the core's texts, coded in English, the hint beside them.
    const test::ProcessResult failed = cliUnder({"LANG=C"}, {"radar", "--json", path});
    // The error text stays the core's Chinese even under LANG=C, filled with the word for six;
    // only the code and the hint are separate fields beside it. A program reading the JSON can
    // therefore rely on errorCode under every locale.
    EXPECT_EQ(failed.out, "{\"url\": \"" + path + "\", \"error\": \"" + formatMessage(Message::radarNoOrder, {"六"}) +
                              "\", \"errorCode\": \"radar-no-order\", \"hint\": \"" +
                              std::string(test::cliText::jsonOrderHint) + "\"}\n");
}

TEST(SpokenLanguage, NumbersKeepTheirPointUnderALocaleThatWritesACommaAndReadableTextsStaySo) {
    if (const std::string missing = missingLocale("de_DE.UTF-8"); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    test::TemporaryDirectory dir;
    const std::string path = unmarkedMaster(dir);
    // These are the readable forms, without --json. German has no texts of its own here and falls
    // back to English, so the entire output can be compared with that of C, not just its numbers.
    for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
             {"radar", "--order", "smpte", "--check", "r128", path}, {"inspect", path}, {"profiles"}}) {
        SCOPED_TRACE(command.front());
        const test::ProcessResult c = cliUnder({"LC_ALL=C"}, command);
        EXPECT_EQ(cliUnder({"LC_ALL=de_DE.UTF-8"}, command).out, c.out);
        // Sets the number format alone, with the messages left to C, so a comma could come from
        // nowhere but LC_NUMERIC.
        EXPECT_EQ(cliUnder({"LANG=C", "LC_NUMERIC=de_DE.UTF-8"}, command).out, c.out);
    }
    const test::ProcessResult radar = cliUnder({"LC_ALL=de_DE.UTF-8"}, {"radar", "--order", "smpte", path});
    // Pins the text itself, where a decimal comma would read 0,100 s. The comparisons above show
    // merely that two runs agree.
    EXPECT_NE(radar.out.find(", duration 0.100 s"), std::string::npos) << radar.out;
}

TEST(SpokenLanguage, UnderCTheProgramsOwnTextsHoldNoChinese) {
    test::TemporaryDirectory dir;
    const std::string path = unmarkedMaster(dir);
    // Made once and shared by the split commands below, which run in the order listed.
    std::filesystem::create_directory(dir / "out");
    // Mixes help, results, failures of files and usage errors such as the misspelled splt and a
    // job count of 0, so that texts from many paths of the program are seen. The empty entry
    // starts it without arguments. Exit statuses differ and are not checked here.
    const std::vector<std::vector<std::string>> commands{
        {"--help"},
        {"inspect", "--help"},
        {"split", "--help"},
        {"radar", "--help"},
        {"profiles", "--help"},
        {"profiles"},
        {"inspect", path, gone},
        {"radar", path},
        {"radar", "--order", "smpte", "--check", "r128", path},
        {"split", "--to", (dir / "out").string(), path},
        {"split", "--order", "smpte", "--to", (dir / "out").string(), path},
        {"split", "--order", "film", "--to", (dir / "out").string(), path},
        {"inspect", "--jobs", "0", path},
        {"splt"},
        {"help", "split", "radar"},
        {},
    };
    for (const auto& command : commands) {
        // front() on the empty command would be undefined, so that entry gets a name of its own.
        SCOPED_TRACE(command.empty() ? std::string("no arguments") : command.front());
        // Both streams are searched, since results go to one and failures to the other.
        const test::ProcessResult result = cliUnder({"LANG=C"}, command);
        EXPECT_FALSE(holdsChinese(result.out)) << result.out;
        EXPECT_FALSE(holdsChinese(result.err)) << result.err;
    }
}

TEST(SpokenLanguage, TheProgressLineIsDrawnUnderAChineseLocale) {
    if (const std::string missing = missingLocale("zh_CN.UTF-8"); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    test::TemporaryDirectory dir;
    const auto source = dir / "A.wav";
    test::fiveOne(test::Container::riff, 24).audio(300000).writeTo(source);
    // The progress line needs a terminal, which a plain child process with captured output does
    // not have. Of script's options, q drops its own start and end messages, e passes on the
    // command's exit status, f flushes after each write and c names the command. /dev/null takes
    // the log file it would otherwise leave behind.
    const auto script = test::requireTool("script");
    // script(1) runs the command on a pseudo-terminal and copies what it shows to standard output.
    const test::ProcessResult result =
        test::runProcess({script.string(), "-qefc",
                          "env -u LANGUAGE -u LC_ALL LOCPATH='" + locales.string() + "' LANG=zh_CN.UTF-8 " +
                              FALBRIN_CLI_PATH + " split --to '" + dir.path().string() + "' '" + source.string() + "'",
                          "/dev/null"});
    // Because of the e option this is the status of the split itself, not that of script.
    EXPECT_EQ(result.exitStatus, 0) << result.out;
    // The carriage return goes back to the start of the line, so the bar is drawn over the
    // previous one. The output is searched in pieces, since how often the bar is redrawn depends
    // on timing and a terminal turns line breaks into \r\n.
    EXPECT_NE(result.out.find("\r[#"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("] 100%"), std::string::npos) << result.out;
    // The summary that follows it speaks Chinese.
    EXPECT_NE(result.out.find("  布局 5.1，6 个声道"), std::string::npos) << result.out;
}

// The catalogue as the program reads it, under this process's own LC_MESSAGES. (setlocale rather
// than newlocale: glibc's newlocale loses the list it makes of LOCPATH, which LeakSanitizer reports.)
class Catalogue : public ::testing::Test {
protected:
    // LOCPATH has to be set before speakChinese(), because setlocale looks for the locale there at
    // that moment. LANGUAGE is removed because gettext ranks it above LC_MESSAGES and it could
    // choose another catalogue.
    void SetUp() override {
        cli::bindCatalogues(FALBRIN_CLI_LOCALEDIR);
        ::setenv("LOCPATH", locales.c_str(), 1);
        ::unsetenv("LANGUAGE");
    }
    // The locale belongs to the whole process. Going back to C keeps the Chinese of one test out
    // of the next, and the English test below depends on it in whatever order the tests run.
    void TearDown() override { std::setlocale(LC_MESSAGES, "C"); }

    // False when the locale could not be made.
    static bool speakChinese() { return std::setlocale(LC_MESSAGES, "zh_CN.UTF-8") != nullptr; }
};

TEST_F(Catalogue, TheChineseOfEveryFailureIsTheCoresOwnText) {
    // speakChinese() is in the condition for its effect as well as its result: it switches the
    // process to Chinese for the rest of the test. It is called only when the locale's directory
    // exists.
    if (const std::string missing = missingLocale("zh_CN.UTF-8"); !missing.empty() || !speakChinese()) {
        GTEST_SKIP() << missing;
    }
    // The English text is looked up together with the message's code. A lookup without a
    // translation gives the English back, which differs from the core's text, so a message added
    // to the core needs its entry in the catalogue before this passes.
    for (const Message message : allMessages()) {
        EXPECT_EQ(cli::trIn(messageCode(message).data(), cli::englishText(message)), messageText(message))
            << messageCode(message);
    }
    for (const AudioAction action : allAudioActions()) {
        EXPECT_EQ(cli::trIn(actionCode(action).data(), cli::englishText(action)), actionText(action))
            << actionCode(action);
    }
    // The words that are filled into messages are looked up separately, under keys of their own,
    // and must match for each layout.
    for (const Layout layout : Layout::allCases()) {
        EXPECT_EQ(cli::trIn("layout", cli::englishLayoutName(layout)), layoutName(layout));
        EXPECT_EQ(cli::trIn("channels", cli::englishChannelsWord(layout)), channelsWord(layout));
        EXPECT_EQ(cli::trIn("count", cli::englishCountWord(layout)), countWord(layout));
    }
    // The same error number is worded by the role of the file, so both roles are compared.
    for (const FileRole role : {FileRole::source, FileRole::destination}) {
        const PlatformError error(ENOENT, role, "/m/Mix.wav");
        EXPECT_EQ(cli::spokenText(error), error.what());
    }
    // In Chinese both forms of the hint are one text. This is why the radar test above expects
    // jsonOrderHint on the error stream as well.
    EXPECT_EQ(cli::orderHint(true), cli::orderHint(false));
    // Filled in, as the failures reach the user.
    const SplitError failures[] = {
        SplitError::message(Message::noOrder, {channelsWord(Layout::sevenPointOne)}),
        SplitError::message(Message::presetNotInLayout, {layoutName(Layout::stereo), "film", "smpte"}),
        SplitError::message(Message::detectedUnmarked, {layoutName(Layout::mono)}),
        SplitError::actionFailed(AudioAction::writeChannel, -36, "LFE"),
        SplitError::actionFailed(AudioAction::createWave, -5),
        SplitError::cancelled(),
    };
    for (const SplitError& error : failures) {
        EXPECT_EQ(cli::spokenText(error), error.errorDescription()) << error.code();
    }
}

TEST_F(Catalogue, UnderCTheFailuresAreEnglish) {
    struct Case {
        std::string spoken;
        std::string english;
    };
    // The spoken texts are made while this array is initialized, so the C locale has to be in
    // force by then. The arguments are the core's own words, and they must come out in English as
    // well: the word for the channels of 7.1 becomes "eight-channel". A message made from a free
    // text has no entry to look up and passes through unchanged.
    const Case cases[] = {
        {cli::spokenText(SplitError::message(Message::noOrder, {channelsWord(Layout::sevenPointOne)})),
         "First confirm a complete eight-channel order without repeats."},
        {cli::spokenText(
             SplitError::message(Message::presetNotInLayout, {layoutName(Layout::stereo), "film", "smpte"})),
         "A stereo master has no film order; the orders it has: smpte."},
        {cli::spokenText(SplitError::actionFailed(AudioAction::writeChannel, -36, "LFE")),
         "Writing LFE failed (Core Audio -36)."},
        {cli::spokenText(PlatformError(ENOSPC, FileRole::destination, "/out")),
         "The disk of the destination is full: /out"},
        {cli::spokenText(SplitError::message(std::string("a text of its own"))), "a text of its own"},
        {cli::spokenText(SplitError::cancelled()), "Export cancelled"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.spoken, c.english);
        // Names the cause directly when a part of the sentence was left untranslated.
        EXPECT_FALSE(holdsChinese(c.spoken)) << c.spoken;
    }
    // Every message, as its English reads before it is filled in.
    for (const Message message : allMessages()) {
        // The empty list leaves the places for arguments unfilled, so this judges the English
        // wording alone and covers messages that have no sentence in the cases above.
        EXPECT_FALSE(holdsChinese(cli::spokenMessage(message, {}))) << messageCode(message);
    }
}

}  // namespace
}  // namespace falbrin
