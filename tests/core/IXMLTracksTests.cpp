// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WaveBuilder.hpp"
#include "falbrin/core/IXMLTracks.hpp"

namespace falbrin {
namespace {

using Tracks = std::vector<std::pair<std::string, std::string>>;

std::optional<ChannelOrder> readText(const std::string& xml) { return IXMLTracks::readBytes(test::ascii(xml)); }

const ChannelOrder film = Channel::film();

struct IxmlCase {
    std::string name;
    std::string document;
    std::optional<ChannelOrder> order;
};

class IXMLTracksRead : public testing::TestWithParam<IxmlCase> {};

TEST_P(IXMLTracksRead, GivesOrderOnlyWhenUnambiguous) { EXPECT_EQ(readText(GetParam().document), GetParam().order); }

std::string track(const std::string& body) { return "<TRACK>" + body + "</TRACK>"; }
std::string wrap(const std::string& tracks) { return "<BWFXML><TRACK_LIST>" + tracks + "</TRACK_LIST></BWFXML>"; }

INSTANTIATE_TEST_SUITE_P(
    Documents, IXMLTracksRead,
    testing::Values(
        IxmlCase{"SmpteNames",
                 test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}}),
                 Channel::smpte()},
        IxmlCase{"ListedBackwards",
                 test::ixmlTrackList({{"6", "Rs"}, {"5", "Ls"}, {"4", "LFE"}, {"3", "C"}, {"2", "R"}, {"1", "L"}}),
                 Channel::smpte()},
        IxmlCase{"FilmNames",
                 test::ixmlTrackList({{"1", "Left"},
                                      {"2", "Center"},
                                      {"3", "Right"},
                                      {"4", "Left Surround"},
                                      {"5", "Right Surround"},
                                      {"6", "LFE"}}),
                 film},
        IxmlCase{"NumberedFromZero",
                 test::ixmlTrackList({{"0", "L"}, {"1", "R"}, {"2", "C"}, {"3", "LFE"}, {"4", "Ls"}, {"5", "Rs"}}),
                 std::nullopt},
        IxmlCase{"GapInIndexes",
                 test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"7", "Rs"}}),
                 std::nullopt},
        IxmlCase{"RepeatedIndex",
                 test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"5", "Rs"}}),
                 std::nullopt},
        IxmlCase{"OnlyChannelIndex",  // ixmlTrackList numbers CHANNEL_INDEX by position
                 test::ixmlTrackList({{"", "L"}, {"", "R"}, {"", "C"}, {"", "LFE"}, {"", "Ls"}, {"", "Rs"}}),
                 Channel::smpte()},
        IxmlCase{"InterleaveIndexWinsOverChannelIndex",
                 test::ixmlTrackList({{"2", "R"}, {"1", "L"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}}),
                 Channel::smpte()},
        IxmlCase{"DialogTrackDroppedLeavesFive",
                 test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "Dialog"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}}),
                 std::nullopt},
        IxmlCase{"TwoLeftTracks",
                 test::ixmlTrackList({{"1", "L"}, {"2", "L"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}}),
                 std::nullopt},
        IxmlCase{"EightTracksSixRecognised",
                 test::ixmlTrackList({{"1", "L"},
                                      {"2", "R"},
                                      {"3", "C"},
                                      {"4", "LFE"},
                                      {"5", "Ls"},
                                      {"6", "Rs"},
                                      {"7", "Boom"},
                                      {"8", "Dialog"}}),
                 Channel::smpte()},
        IxmlCase{"IndexWithSpacesAndLineBreak",
                 wrap(track("<INTERLEAVE_INDEX> 1 </INTERLEAVE_INDEX><NAME>L</NAME>") +
                      track("<INTERLEAVE_INDEX>\n2\n</INTERLEAVE_INDEX><NAME>R</NAME>") +
                      track("<INTERLEAVE_INDEX>\t3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                      track("<INTERLEAVE_INDEX>+4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                      track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME> Ls </NAME>") +
                      track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 Channel::smpte()},
        IxmlCase{
            "BadIndexFallsBackToChannelIndex",
            wrap(track("<CHANNEL_INDEX>1</CHANNEL_INDEX><INTERLEAVE_INDEX>1.0</INTERLEAVE_INDEX><NAME>L</NAME>") +
                 track("<CHANNEL_INDEX>2</CHANNEL_INDEX><INTERLEAVE_INDEX>0x2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                 track("<CHANNEL_INDEX>3</CHANNEL_INDEX><INTERLEAVE_INDEX>three</INTERLEAVE_INDEX><NAME>C</NAME>") +
                 track("<CHANNEL_INDEX>4</CHANNEL_INDEX><INTERLEAVE_INDEX></INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                 track("<CHANNEL_INDEX>5</CHANNEL_INDEX><NAME>Ls</NAME>") +
                 track("<CHANNEL_INDEX>6</CHANNEL_INDEX><NAME>Rs</NAME>")),
            Channel::smpte()},
        IxmlCase{"BadIndexWithoutFallbackDropsTrack",
                 wrap(track("<INTERLEAVE_INDEX>3.0</INTERLEAVE_INDEX><NAME>L</NAME>") +
                      track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                      track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                      track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                      track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") +
                      track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 std::nullopt},
        IxmlCase{"IndexOutOfSixtyFourBits",
                 wrap(track("<INTERLEAVE_INDEX>99999999999999999999</INTERLEAVE_INDEX><NAME>L</NAME>") +
                      track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                      track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                      track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                      track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") +
                      track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 std::nullopt},
        IxmlCase{"LowerCaseElementNames",
                 "<bwfxml><track_list>"
                 "<track><interleave_index>1</interleave_index><name>L</name></track>"
                 "<Track><Interleave_Index>2</Interleave_Index><Name>R</Name></Track>"
                 "<track><channel_index>3</channel_index><name>C</name></track>"
                 "<track><interleave_index>4</interleave_index><name>LFE</name></track>"
                 "<track><interleave_index>5</interleave_index><name>Ls</name></track>"
                 "<track><interleave_index>6</interleave_index><name>Rs</name></track>"
                 "</track_list></bwfxml>",
                 Channel::smpte()},
        IxmlCase{"LastNameInTrackWins",
                 wrap(track("<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>Dialog</NAME><NAME>L</NAME>") +
                      track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                      track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                      track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                      track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") +
                      track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 Channel::smpte()},
        IxmlCase{"NameOutsideTrackIsIgnored",
                 wrap("<NAME>R</NAME>" + track("<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>L</NAME>") +
                      track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                      track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                      track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                      track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") +
                      track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 Channel::smpte()},
        IxmlCase{"EntityInName",
                 "<!DOCTYPE BWFXML [<!ENTITY left \"Left\">]>" +
                     wrap(track("<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>&left;</NAME>") +
                          track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                          track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                          track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                          track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") +
                          track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>")),
                 Channel::smpte()},
        IxmlCase{"NotWellFormed", "<BWFXML><TRACK_LIST><TRACK></BWFXML>", std::nullopt},
        IxmlCase{"NotXmlAtAll", "L R C LFE Ls Rs", std::nullopt}, IxmlCase{"Empty", "", std::nullopt}),
    [](const auto& p) { return p.param.name; });

// Documents read in the layout of the file that carries them.
struct LayoutIxmlCase {
    std::string name;
    Layout layout;
    std::string document;
    std::optional<ChannelOrder> order;
};

class IXMLTracksReadInLayout : public testing::TestWithParam<LayoutIxmlCase> {};

TEST_P(IXMLTracksReadInLayout, NamesTheLayoutsChannels) {
    const LayoutIxmlCase& c = GetParam();
    EXPECT_EQ(IXMLTracks::readBytes(test::ascii(c.document), c.layout), c.order);
    EXPECT_EQ(IXMLTracks::read(test::ascii(c.document), c.layout), c.order);
}

std::string named(const std::vector<std::string>& names) {
    Tracks tracks;
    for (const std::string& name : names) {
        tracks.emplace_back(std::to_string(tracks.size() + 1), name);
    }
    return test::ixmlTrackList(tracks);
}

constexpr Channel L = Channel::left;
constexpr Channel R = Channel::right;
constexpr Channel C = Channel::center;
constexpr Channel LFE = Channel::lfe;
constexpr Channel LSS = Channel::leftSideSurround;
constexpr Channel RSS = Channel::rightSideSurround;
constexpr Channel LRS = Channel::leftRearSurround;
constexpr Channel RRS = Channel::rightRearSurround;

const std::vector<std::string> proTools71{"L", "C", "R", "Lss", "Rss", "Lsr", "Rsr", "LFE"};

INSTANTIATE_TEST_SUITE_P(
    Layouts, IXMLTracksReadInLayout,
    testing::Values(LayoutIxmlCase{"Mono", Layout::mono, named({"Mono"}), ChannelOrder{C}},
                    LayoutIxmlCase{"MonoCentre", Layout::mono, named({"Centre"}), ChannelOrder{C}},
                    LayoutIxmlCase{"MonoNamedLeft", Layout::mono, named({"L"}), std::nullopt},
                    LayoutIxmlCase{"MonoIndexTwo", Layout::mono, test::ixmlTrackList({{"2", "C"}}), std::nullopt},
                    LayoutIxmlCase{"MonoWithASecondTrack", Layout::mono, named({"C", "M"}), std::nullopt},
                    LayoutIxmlCase{"Stereo", Layout::stereo, named({"Left", "Right"}), ChannelOrder{L, R}},
                    LayoutIxmlCase{"StereoSwapped", Layout::stereo, named({"R", "L"}), ChannelOrder{R, L}},
                    LayoutIxmlCase{"StereoListedBackwards", Layout::stereo,
                                   test::ixmlTrackList({{"2", "R"}, {"1", "L"}}), ChannelOrder{L, R}},
                    LayoutIxmlCase{"StereoWithAnUnnamedThirdTrack", Layout::stereo, named({"L", "R", "Boom"}),
                                   ChannelOrder{L, R}},
                    LayoutIxmlCase{"StereoTwoLefts", Layout::stereo, named({"L", "Front Left"}), std::nullopt},
                    LayoutIxmlCase{"StereoOneTrack", Layout::stereo, named({"L"}), std::nullopt},
                    LayoutIxmlCase{"StereoMidSide", Layout::stereo, named({"M", "S"}), std::nullopt},
                    LayoutIxmlCase{"SevenOneProTools", Layout::sevenPointOne, named(proTools71),
                                   ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
                    LayoutIxmlCase{"SevenOneFfmpegNames", Layout::sevenPointOne,
                                   named({"FL", "FR", "FC", "LFE", "BL", "BR", "SL", "SR"}),
                                   ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
                    LayoutIxmlCase{"SevenOneLongNames", Layout::sevenPointOne,
                                   named({"Left", "Right", "Center", "LFE", "Left Side Surround", "Right Side Surround",
                                          "Left Rear Surround", "Right Rear Surround"}),
                                   ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
                    LayoutIxmlCase{"SevenOnePlainSurroundsBesideSides", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Ls", "Rs", "Sl", "Sr"}),
                                   ChannelOrder{L, R, C, LFE, LRS, RRS, LSS, RSS}},
                    LayoutIxmlCase{"SevenOnePlainSurroundsBesideRears", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Ls", "Rs", "Rls", "Rrs"}),
                                   ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
                    LayoutIxmlCase{"SevenOneListedBackwards", Layout::sevenPointOne,
                                   test::ixmlTrackList({{"8", "LFE"},
                                                        {"7", "Rsr"},
                                                        {"6", "Lsr"},
                                                        {"5", "Rss"},
                                                        {"4", "Lss"},
                                                        {"3", "R"},
                                                        {"2", "C"},
                                                        {"1", "L"}}),
                                   ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}},
                    LayoutIxmlCase{"SevenOneTwoPlainPairs", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Ls", "Rs", "Ls", "Rs"}), std::nullopt},
                    LayoutIxmlCase{"SevenOneWithDialogTrack", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Dialog"}),
                                   ChannelOrder{L, R, C, LFE, LSS, RSS, LRS, RRS}},
                    LayoutIxmlCase{"SevenOneNineRecognised", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs", "Rrs", "Ls"}), std::nullopt},
                    LayoutIxmlCase{"SevenOneSevenTracks", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Lss", "Rss", "Lrs"}), std::nullopt},
                    LayoutIxmlCase{"FiveOneDocumentInSevenOne", Layout::sevenPointOne,
                                   named({"L", "R", "C", "LFE", "Ls", "Rs"}), std::nullopt},
                    LayoutIxmlCase{"SevenOneDocumentInFiveOne", Layout::fivePointOne, named(proTools71), std::nullopt},
                    // Read as 5.1 a Cubase-style 7.1 names eight surrounds-or-fronts: one track too many.
                    LayoutIxmlCase{"SevenOnePlainAndSideNamesInFiveOne", Layout::fivePointOne,
                                   named({"L", "R", "C", "LFE", "Ls", "Rs", "Sl", "Sr"}), std::nullopt}),
    [](const auto& p) { return p.param.name; });

TEST(IXMLTracks, ReadsUtf16SevenOneDocuments) {
    const std::string doc = named(proTools71);
    const std::string body = doc.substr(doc.find("?>") + 2);
    std::vector<std::uint8_t> utf16{0xFE, 0xFF};
    for (const char c : body) {
        utf16.push_back(0);
        utf16.push_back(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(IXMLTracks::readBytes(utf16, Layout::sevenPointOne), (ChannelOrder{L, C, R, LSS, RSS, LRS, RRS, LFE}));
    EXPECT_EQ(IXMLTracks::readBytes(utf16, Layout::fivePointOne), std::nullopt);
}

TEST(IXMLTracks, NoPayloadGivesNoOrder) {
    EXPECT_EQ(IXMLTracks::read(std::optional<std::vector<std::uint8_t>>{}), std::nullopt);
}

TEST(IXMLTracks, ParsesIndexesStrictly) {
    EXPECT_EQ(IXMLTracks::parseIndex("42"), 42);
    EXPECT_EQ(IXMLTracks::parseIndex("+3"), 3);
    EXPECT_EQ(IXMLTracks::parseIndex("-2"), -2);
    EXPECT_EQ(IXMLTracks::parseIndex("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(IXMLTracks::parseIndex("-9223372036854775808"), INT64_MIN);
    for (const char* bad : {"", "+", "-", "9223372036854775808", "3.0", "0x3", "three", "3 ", "+-3", "\xD9\xA3"}) {
        EXPECT_EQ(IXMLTracks::parseIndex(bad), std::nullopt) << bad;
    }
}

TEST(IXMLTracks, EntityExpansionBombIsHarmless) {
    std::string doc = "<?xml version=\"1.0\"?><!DOCTYPE b [<!ENTITY a0 \"LLLLLLLLLL\">";
    for (int i = 1; i <= 12; ++i) {
        const std::string previous = "&a" + std::to_string(i - 1) + ";";
        std::string value;
        for (int k = 0; k < 10; ++k) {
            value += previous;
        }
        doc += "<!ENTITY a" + std::to_string(i) + " \"" + value + "\">";
    }
    doc += "]><BWFXML><TRACK><NAME>&a12;</NAME><INTERLEAVE_INDEX>1</INTERLEAVE_INDEX></TRACK></BWFXML>";
    EXPECT_EQ(readText(doc), std::nullopt);  // 10^13 bytes if expanded; refused instead
}

TEST(IXMLTracks, LimitsOnDepthAndFieldLengthLeaveRealDocumentsAlone) {
    const std::string smpte =
        test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}});
    const auto nested = [&](int levels) {
        std::string open;
        std::string close;
        for (int i = 0; i < levels; ++i) {
            open += "<X>";
            close += "</X>";
        }
        return open + smpte.substr(smpte.find("<BWFXML>")) + close;
    };
    const auto paddedName = [&](std::size_t spaces) {
        std::string doc = smpte;
        doc.replace(doc.find("<NAME>L</NAME>"), 14, "<NAME>" + std::string(spaces, ' ') + "L</NAME>");
        return doc;
    };
    struct Case {
        const char* what;
        std::string document;
        std::optional<ChannelOrder> order;
    };
    const std::vector<Case> cases{
        {"wrapped 60 deep", nested(60), Channel::smpte()},
        {"wrapped 70 deep", nested(70), std::nullopt},
        {"a name padded to 4 KiB", paddedName(IXMLTracks::maxFieldBytes - 1), Channel::smpte()},
        {"a name padded past 4 KiB", paddedName(IXMLTracks::maxFieldBytes), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readText(c.document), c.order) << c.what;
    }
}

TEST(IXMLTracks, ExternalEntitiesAreNeverLoaded) {
    test::TemporaryDirectory dir;
    // A file the document points at, which would complete the six tracks if it were loaded.
    const std::string missingTrack = track("<INTERLEAVE_INDEX>6</INTERLEAVE_INDEX><NAME>Rs</NAME>");
    test::writeFile(dir / "tracks.xml", test::ascii(missingTrack));
    const std::string systemId = "file://" + (dir / "tracks.xml").string();
    const std::string doc = "<!DOCTYPE BWFXML [<!ENTITY ext SYSTEM \"" + systemId + "\">]>" +
                            wrap(track("<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>L</NAME>") +
                                 track("<INTERLEAVE_INDEX>2</INTERLEAVE_INDEX><NAME>R</NAME>") +
                                 track("<INTERLEAVE_INDEX>3</INTERLEAVE_INDEX><NAME>C</NAME>") +
                                 track("<INTERLEAVE_INDEX>4</INTERLEAVE_INDEX><NAME>LFE</NAME>") +
                                 track("<INTERLEAVE_INDEX>5</INTERLEAVE_INDEX><NAME>Ls</NAME>") + "&ext;");
    EXPECT_EQ(readText(doc), std::nullopt);
    const std::string external = "<!DOCTYPE BWFXML SYSTEM \"" + systemId + "\">" + wrap("");
    EXPECT_EQ(readText(external), std::nullopt);
}

TEST(IXMLTracks, ReadsUtf16Documents) {
    const std::string doc =
        test::ixmlTrackList({{"1", "L"}, {"2", "R"}, {"3", "C"}, {"4", "LFE"}, {"5", "Ls"}, {"6", "Rs"}});
    const std::string body = doc.substr(doc.find("?>") + 2);  // drop the UTF-8 declaration
    std::vector<std::uint8_t> utf16{0xFF, 0xFE};
    for (const char c : body) {
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(0);
    }
    EXPECT_EQ(IXMLTracks::readBytes(utf16), Channel::smpte());
}

std::vector<std::uint8_t> utf16(const std::string& text, bool bigEndian) {
    std::vector<std::uint8_t> out =
        bigEndian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
    for (const char c : text) {
        const auto unit = static_cast<std::uint8_t>(c);
        out.insert(out.end(), bigEndian ? std::initializer_list<std::uint8_t>{0, unit}
                                        : std::initializer_list<std::uint8_t>{unit, 0});
    }
    return out;
}

test::Bytes withNuls(test::Bytes bytes, std::size_t count) {
    bytes.insert(bytes.end(), count, 0);
    return bytes;
}

TEST(IXMLTracks, IgnoresNulsAfterTheDocument) {
    const std::string doc =
        test::ixmlTrackList({{"1", "L"}, {"2", "C"}, {"3", "R"}, {"4", "Ls"}, {"5", "Rs"}, {"6", "LFE"}});
    const std::string body = doc.substr(doc.find("?>") + 2);  // UTF-16 needs no UTF-8 declaration
    struct Case {
        std::string name;
        std::vector<std::uint8_t> payload;
        std::optional<ChannelOrder> order;
    };
    const Case cases[] = {
        {"OneNul", withNuls(test::ascii(doc), 1), film},
        {"SeveralNuls", withNuls(test::ascii(doc), 7), film},
        {"NulsWithoutTrailingNewline", withNuls(test::ascii(doc.substr(0, doc.size() - 1)), 4), film},
        {"Utf16LittleEndianTerminator", withNuls(utf16(body, false), 2), film},
        {"Utf16BigEndianPadding", withNuls(utf16(body, true), 6), film},
        {"Utf16OddPadding", withNuls(utf16(body, false), 5), film},
        // Only NULs after the document are ignored.
        {"NulInsideTheDocument", test::ascii(doc.substr(0, 40) + '\0' + doc.substr(40)), std::nullopt},
        {"NulBeforeTheDocument", test::concat({test::Bytes(1, 0), test::ascii(doc)}), std::nullopt},
        {"OnlyNuls", test::Bytes(9, 0), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IXMLTracks::readBytes(c.payload), c.order) << c.name;
    }
}

}  // namespace
}  // namespace falbrin
