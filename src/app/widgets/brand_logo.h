#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

namespace quillomar {

// The brand mark: the full logo or only the mark, navy on light backgrounds and white on dark
// ones. When the image cannot be loaded, the product name is drawn in its place.
class BrandLogo : public QWidget {
    Q_OBJECT
public:
    // onDark: whether the background is dark; nullopt lets the current theme decide.
    explicit BrandLogo(qreal height, std::optional<bool> onDark = std::nullopt, bool markOnly = false,
                       QWidget *parent = nullptr);

    qreal logoHeight() const { return height_; }
    std::optional<bool> onDark() const { return onDark_; }
    bool markOnly() const { return markOnly_; }

    // Whether the logo is drawn for a dark background.
    bool isOnDark() const;
    // The asset the design names for a background and form, e.g. "assets/brand/mark_navy.png".
    static QString assetFor(bool onDark, bool markOnly);
    // Where that asset lives among the compiled-in resources.
    static QString resourcePathFor(const QString &asset);

    // Whether the image was found (otherwise the product name is drawn).
    bool hasImage() const { return !image_.isNull(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void load();
    QFont fallbackFont() const;

    qreal height_;
    std::optional<bool> onDark_;
    bool markOnly_;
    QPixmap image_;
};

} // namespace quillomar
