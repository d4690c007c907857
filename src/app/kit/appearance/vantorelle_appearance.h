#pragma once

#include "kit/appearance/vantorelle_theme.h"

#include <QString>

#include <optional>

namespace quillomar {

// The texts of the kit's apps page.
struct AppListStrings {
    QString title = QStringLiteral("Our Apps");
    QString emptyTitle = QStringLiteral("No apps yet");
    QString emptyMessage = QStringLiteral("Check back later for more apps from this developer.");
    QString openButton = QStringLiteral("Open");

    bool operator==(const AppListStrings &) const = default;
};

// The texts of the kit's AI module (not part of this program; kept as registry data). A text
// that is absent in a set given to merge keeps the current one.
struct AiStrings {
    std::optional<QString> title;
    std::optional<QString> inputHint;
    std::optional<QString> sendButton;
    std::optional<QString> waiting;
    std::optional<QString> failure;
    std::optional<QString> emptyAnswer;
    std::optional<QString> userLabel;
    std::optional<QString> assistantLabel;

    static AiStrings defaults();
    // Text by text, other's where it has one, else this one's.
    AiStrings merge(const AiStrings &other) const;
    bool operator==(const AiStrings &) const = default;
};

// The texts of the kit's blogs module (not part of this program; kept as registry data).
struct BlogsStrings {
    std::optional<QString> title;
    std::optional<QString> searchHint;
    std::optional<QString> emptyList;
    std::optional<QString> loadFailure;
    std::optional<QString> firstTextWithoutDefault;
    std::optional<QString> readMore;
    std::optional<QString> secondTextWithoutDefault;
    std::optional<QString> share;
    std::optional<QString> copyLink;
    std::optional<QString> linkCopied;
    std::optional<QString> shareFailed;
    std::optional<QString> viewImage;
    std::optional<QString> imageFailed;
    std::optional<QString> tryAgain;

    static BlogsStrings defaults();
    BlogsStrings merge(const BlogsStrings &other) const;
    bool operator==(const BlogsStrings &) const = default;
};

// The texts of the kit's community module: none.
struct CommunityStrings {
    static CommunityStrings defaults() { return {}; }
    CommunityStrings merge(const CommunityStrings &) const { return *this; }
    bool operator==(const CommunityStrings &) const = default;
};

// What an application may give to restyle the kit; every part optional.
struct VantorelleAppearance {
    std::optional<VantorelleTheme> theme;
    std::optional<CommunityStrings> community;
    std::optional<BlogsStrings> blogs;
    std::optional<AiStrings> ai;

    // This appearance when other is absent; otherwise this theme (or the default theme) merged
    // with other's, and each text set (or that kind's defaults) merged with other's.
    VantorelleAppearance merge(const std::optional<VantorelleAppearance> &other) const;
    // Stores an appearance into the registries: its theme into the theme registry, and each
    // text set it holds merged over the registry's current set.
    static void apply(const std::optional<VantorelleAppearance> &appearance);
    static void applyMerged(const VantorelleAppearance &base, const std::optional<VantorelleAppearance> &appearance);

    bool operator==(const VantorelleAppearance &) const = default;
};

// The kit's process-wide look: the current theme and each module's current texts.
struct VantorelleAppearanceState {
    VantorelleTheme theme;
    AppListStrings apps;
    AiStrings ai = AiStrings::defaults();
    BlogsStrings blogs = BlogsStrings::defaults();
    CommunityStrings community;
};

// The current kit theme, initially the default theme.
class VantorelleAppearanceRegistry {
public:
    static const VantorelleTheme &current();
    // The current theme merged with the given one; the registry is not changed.
    static VantorelleTheme resolve(const std::optional<VantorelleTheme> &theme);
    // When a theme is given, the current theme becomes the current theme merged with it.
    static void apply(const std::optional<VantorelleTheme> &theme);
};

class AppsAppearanceRegistry {
public:
    static const AppListStrings &current();
    static void set(AppListStrings strings);
};

class AiAppearanceRegistry {
public:
    static const AiStrings &current();
    static void set(AiStrings strings);
};

class BlogsAppearanceRegistry {
public:
    static const BlogsStrings &current();
    static void set(BlogsStrings strings);
};

class CommunityAppearanceRegistry {
public:
    static const CommunityStrings &current();
    static void set(CommunityStrings strings);
};

} // namespace quillomar
