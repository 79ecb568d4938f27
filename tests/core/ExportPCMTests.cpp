// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "ExportPCM.hpp"
#include "ExportTestSupport.hpp"
#include "WaveBuilder.hpp"
#include "falbrin/core/AudioSplitter.hpp"

namespace falbrin {
namespace {

using test::Container;
using test::TemporaryDirectory;

/// Runs the export with its files limited to `fileSizeLimit` bytes; returns how it ended.
test::Told exportUnderFileSizeLimit(const AudioDescriptor& descriptor, const ChannelOrder& order,
                                    const std::vector<std::filesystem::path>& paths, std::uint64_t fileSizeLimit) {
    return test::toldUnderFileSizeLimit(fileSizeLimit, [&] {
        const ExportCancellation cancellation;
        detail::exportPCM(descriptor, order, paths, cancellation, [](double) {});
    });
}

// Block k of every output is written while block k + 1 is already read and split into the channel
// buffers, so a write that comes back short must stop the writes queued behind it, whatever the
// number of channel buffers the writer takes its turns over.
TEST(ExportPCM, WriteCutShortInALaterBlockStopsEveryWriteAfterIt) {
    constexpr std::uint32_t frames = 150000;  // 16-bit blocks of 65536, 65536 and 18928 frames
    constexpr std::uint64_t channelBlock = 65536 * 2;
    constexpr std::uint64_t header = 44;  // RIFF, fmt and data headers of a 16-bit output without bext
    constexpr std::uint64_t cutAfter = 1000;

    struct CutCase {
        const char* name;
        Layout layout;
        std::uint64_t block;  // the block whose first write, the left output's, the limit cuts short
    };
    for (const CutCase c :
         {CutCase{"MiddleBlock", Layout::fivePointOne, 1}, CutCase{"LastBlock", Layout::fivePointOne, 2},
          CutCase{"StereoMiddleBlock", Layout::stereo, 1}, CutCase{"StereoLastBlock", Layout::stereo, 2},
          CutCase{"SevenOneMiddleBlock", Layout::sevenPointOne, 1},
          CutCase{"SevenOneLastBlock", Layout::sevenPointOne, 2}}) {
        SCOPED_TRACE(c.name);
        const TemporaryDirectory sources;
        const TemporaryDirectory outputs;
        auto builder = test::master(c.layout.channelCount(), Container::riff, 16);
        builder.audio(frames);
        builder.writeTo(sources / "Mix.wav");
        const AudioDescriptor descriptor = AudioSplitter::inspect(sources / "Mix.wav");
        ASSERT_EQ(descriptor.layout, c.layout);
        std::vector<std::string> names;
        std::vector<std::filesystem::path> paths;
        for (const Channel channel : c.layout.channels()) {
            names.emplace_back(channel.rawValue());
            paths.push_back(outputs / ("Mix." + names.back() + ".wav"));
        }
        const std::optional<ChannelOrder> order = c.layout.presetOrder(OrderPreset::smpte);
        ASSERT_TRUE(order);

        const std::uint64_t before = c.block * channelBlock;
        EXPECT_EQ(exportUnderFileSizeLimit(descriptor, *order, paths, header + before + cutAfter),
                  test::told(Message::fileTooLarge, FileRole::destination, outputs.path()));
        for (std::size_t i = 0; i < paths.size(); ++i) {
            SCOPED_TRACE(names[i]);
            const test::RiffFile file = test::RiffFile::read(paths[i]);
            const test::RiffChunk* data = file.find("data");
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(data->size, before + (i == 0 ? cutAfter : 0));
        }
    }
}

}  // namespace
}  // namespace falbrin
