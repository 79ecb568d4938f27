// SPDX-License-Identifier: MIT
#include "MimeDroppedItems.hpp"

#include <QMimeData>
#include <QUrl>

#include "NativePaths.hpp"

namespace falbrin::app {
namespace {

class UrlItem final : public DroppedItem {
public:
    explicit UrlItem(QUrl url) : url_(std::move(url)) {}

    void loadFileLocation(std::function<void(DropAnswer)> completion) override {
        if (const auto path = localPath(url_)) {
            completion(*path);
        } else {
            completion(DropData{url_.toEncoded().toStdString()});
        }
    }

private:
    QUrl url_;
};

}  // namespace

bool carriesFileReferences(const QMimeData& data) {
    if (!data.hasUrls()) {
        return false;
    }
    const QList<QUrl> urls = data.urls();
    return std::any_of(urls.begin(), urls.end(), [](const QUrl& url) { return url.isLocalFile(); });
}

DroppedItems droppedItems(const QMimeData& data) {
    DroppedItems items;
    for (const QUrl& url : data.urls()) {
        items.push_back(std::make_shared<UrlItem>(url));
    }
    return items;
}

}  // namespace falbrin::app
