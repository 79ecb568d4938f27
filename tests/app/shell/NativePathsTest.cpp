// SPDX-License-Identifier: MIT
// Names that are not UTF-8 (or hold line breaks, '#', '%') reach the model byte for byte from every
// Qt adapter: drops, the file dialogs, the settings store, the file browser.
#include <gtest/gtest.h>

#include <fstream>

#include <QFile>
#include <QMimeData>

#include "DesktopFileBrowser.hpp"
#include "MimeDroppedItems.hpp"
#include "NativePaths.hpp"
#include "QtFileChooser.hpp"
#include "QtSettingsStore.hpp"
#include "ShellTesting.hpp"
#include "falbrin/app/SettingsStore.hpp"

namespace falbrin::app {
namespace {

using testing::TemporaryFolder;

const std::string notUtf8 = "caf\xFF\xFE.wav";

TEST(NativePaths, AFileUrlKeepsEveryByteOfThePath) {
    const std::filesystem::path cases[] = {
        "/tmp/" + notUtf8, "/tmp/mix\nline.wav", "/media/a b#c?d%e.wav", "/tmp/\xE5\xA3\xB0\xE9\x81\x93.wav", "/",
    };
    for (const auto& path : cases) {
        const QUrl url = fileUrl(path);
        EXPECT_TRUE(url.isValid()) << path;
        EXPECT_EQ(localPath(url), path) << url.toEncoded().toStdString();
    }
    EXPECT_EQ(fileUrl("/tmp/" + notUtf8).toEncoded().toStdString(), "file:///tmp/caf%FF%FE.wav");
    EXPECT_EQ(localPath(QUrl(QStringLiteral("https://example.com/a.wav"))), std::nullopt);
    EXPECT_EQ(localPath(QUrl::fromEncoded("file://server/share/a.wav")), std::nullopt);
    // What QString would have made of it: another name, which is why paths never go through it.
    EXPECT_NE(QFile::encodeName(QFile::decodeName(QByteArray::fromStdString("/tmp/" + notUtf8))).toStdString(),
              "/tmp/" + notUtf8);
}

TEST(NativePaths, ADroppedFileWhoseNameIsNotUtf8IsTheFileItself) {
    const TemporaryFolder folder;
    const std::filesystem::path file = folder / notUtf8;
    std::ofstream(file).put('x');
    QMimeData data;
    // What a file manager puts on the drag: a text/uri-list with the name's bytes percent-encoded.
    data.setData(QStringLiteral("text/uri-list"),
                 QByteArray::fromStdString(fileUrl(file).toEncoded().toStdString() + "\r\n"));
    ASSERT_TRUE(carriesFileReferences(data));
    const DroppedItems items = droppedItems(data);
    ASSERT_EQ(items.size(), 1U);
    std::optional<DropAnswer> answer;
    items[0]->loadFileLocation([&](DropAnswer a) { answer = std::move(a); });
    ASSERT_TRUE(answer && std::holds_alternative<std::filesystem::path>(*answer));
    EXPECT_EQ(std::get<std::filesystem::path>(*answer), file);
    EXPECT_TRUE(std::filesystem::exists(std::get<std::filesystem::path>(*answer)));
}

TEST(NativePaths, AChosenFileOrFolderIsTakenFromTheDialogsUrlByteForByte) {
    const TemporaryFolder folder;
    const std::filesystem::path file = folder / notUtf8;
    std::ofstream(file).put('x');
    const std::filesystem::path chosen = *QtFileChooser::chosenLocation({fileUrl(file)});
    EXPECT_EQ(chosen, file);
    EXPECT_TRUE(std::filesystem::exists(chosen));
    EXPECT_EQ(QtFileChooser::chosenLocation({QUrl::fromEncoded("file:///media/exports/")}),
              std::filesystem::path("/media/exports"));
    EXPECT_EQ(QtFileChooser::chosenLocation({QUrl::fromEncoded("file:///")}), std::filesystem::path("/"));
    EXPECT_EQ(QtFileChooser::chosenLocation({}), std::nullopt);
}

TEST(NativePaths, TheLastExportFolderComesBackAsTheBytesStored) {
    const TemporaryFolder folder;
    const QString file = QFile::decodeName(QByteArray::fromStdString((folder / "Falbrin.ini").string()));
    const std::string values[] = {"/media/exports/" + notUtf8, "/media/\xE5\xAF\xBC\xE5\x87\xBA", "/media/a\nb"};
    for (const std::string& value : values) {
        {
            QtSettingsStore store(file);
            store.setString(settingsKeys::lastExportDirectory, value);
            store.sync();
        }
        const QtSettingsStore reopened(file);
        EXPECT_EQ(reopened.string(settingsKeys::lastExportDirectory), value);
    }
}

TEST(NativePaths, TheFileBrowserIsShownTheFilesThemselves) {
    const QStringList uris = DesktopFileBrowser::itemUris({"/media/Reel_stems/" + notUtf8});
    ASSERT_EQ(uris.size(), 1);
    EXPECT_EQ(uris[0].toStdString(), "file:///media/Reel_stems/caf%FF%FE.wav");
    EXPECT_EQ(DesktopFileBrowser::fallbackFolder({"/media/" + notUtf8 + "/a.wav"}).toEncoded().toStdString(),
              "file:///media/caf%FF%FE.wav");
}

}  // namespace
}  // namespace falbrin::app
