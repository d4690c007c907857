/*
 * Keeps the current theme and display texts in one shared state and layers partial appearances
 * over them. merge combines two values without touching that state, while apply and the
 * registries' set functions write to it. In the text merges a text that is present wins and an
 * absent one leaves the earlier text standing, so callers need to give only what they change. The
 * registries are separate doors to the same state, one for each part.
 */
#include "kit/appearance/vantorelle_appearance.h"

#include "kit/core/vantorelle_process.h"

namespace quillomar {

namespace {

VantorelleAppearanceState &appearanceState()
{
    return vantorelleProcessWide<VantorelleAppearanceState>();
}

// Presence decides, not content: an empty text that is present still replaces the earlier one.
template <typename T>
void takeVantorelleText(std::optional<T> &into, const std::optional<T> &other)
{
    if (other)
        into = other;
}

} // namespace

AiStrings AiStrings::defaults()
{
    AiStrings s;
    s.title = QStringLiteral("AI Test");
    s.inputHint = QStringLiteral("Ask something...");
    s.sendButton = QStringLiteral("Send");
    s.waiting = QStringLiteral("Thinking...");
    s.failure = QStringLiteral("Request failed");
    s.emptyAnswer = QStringLiteral("No response from AI gateway.");
    s.userLabel = QStringLiteral("You");
    s.assistantLabel = QStringLiteral("AI");
    return s;
}

// Starts from a copy of this object and overlays other field by field. A new text must be added
// here too, or values given for it in other are dropped.
AiStrings AiStrings::merge(const AiStrings &other) const
{
    AiStrings m = *this;
    takeVantorelleText(m.title, other.title);
    takeVantorelleText(m.inputHint, other.inputHint);
    takeVantorelleText(m.sendButton, other.sendButton);
    takeVantorelleText(m.waiting, other.waiting);
    takeVantorelleText(m.failure, other.failure);
    takeVantorelleText(m.emptyAnswer, other.emptyAnswer);
    takeVantorelleText(m.userLabel, other.userLabel);
    takeVantorelleText(m.assistantLabel, other.assistantLabel);
    return m;
}

// firstTextWithoutDefault and secondTextWithoutDefault are not set here; merge carries them over
// when a caller supplies them.
BlogsStrings BlogsStrings::defaults()
{
    BlogsStrings s;
    s.title = QStringLiteral("Blog");
    s.searchHint = QStringLiteral("Search blogs...");
    s.emptyList = QStringLiteral("No blogs available");
    s.loadFailure = QStringLiteral("Error loading blogs");
    s.readMore = QStringLiteral("Read More \u2192");
    s.share = QStringLiteral("Share");
    s.copyLink = QStringLiteral("Copy Link");
    s.linkCopied = QStringLiteral("Link copied to clipboard!");
    s.shareFailed = QStringLiteral("Unable to open share dialog");
    s.viewImage = QStringLiteral("View Image");
    s.imageFailed = QStringLiteral("Failed to load image");
    s.tryAgain = QStringLiteral("Try Again");
    return s;
}

BlogsStrings BlogsStrings::merge(const BlogsStrings &other) const
{
    BlogsStrings m = *this;
    takeVantorelleText(m.title, other.title);
    takeVantorelleText(m.searchHint, other.searchHint);
    takeVantorelleText(m.emptyList, other.emptyList);
    takeVantorelleText(m.loadFailure, other.loadFailure);
    takeVantorelleText(m.firstTextWithoutDefault, other.firstTextWithoutDefault);
    takeVantorelleText(m.readMore, other.readMore);
    takeVantorelleText(m.secondTextWithoutDefault, other.secondTextWithoutDefault);
    takeVantorelleText(m.share, other.share);
    takeVantorelleText(m.copyLink, other.copyLink);
    takeVantorelleText(m.linkCopied, other.linkCopied);
    takeVantorelleText(m.shareFailed, other.shareFailed);
    takeVantorelleText(m.viewImage, other.viewImage);
    takeVantorelleText(m.imageFailed, other.imageFailed);
    takeVantorelleText(m.tryAgain, other.tryAgain);
    return m;
}

// Without other the result is this object unchanged, with absent sections still absent. With
// other, even an empty one, the community, blogs and ai sections come out filled from their
// defaults.
VantorelleAppearance VantorelleAppearance::merge(const std::optional<VantorelleAppearance> &other) const
{
    if (!other)
        return *this;
    VantorelleAppearance m;
    m.theme = theme.value_or(VantorelleTheme{}).merge(other->theme);
    // A section missing from other is replaced by an empty object, not by defaults(), whose texts
    // would overwrite those of this object.
    m.community = community.value_or(CommunityStrings::defaults()).merge(other->community.value_or(CommunityStrings{}));
    m.blogs = blogs.value_or(BlogsStrings::defaults()).merge(other->blogs.value_or(BlogsStrings{}));
    // If this object sets only the title "Help" and other only the sendButton "Go", the result has
    // both, and waiting stays "Thinking...".
    m.ai = ai.value_or(AiStrings::defaults()).merge(other->ai.value_or(AiStrings{}));
    return m;
}

// Builds on what is current, so successive calls add up: a text set by an earlier call stays until
// a later one names it, and nothing is reset to defaults. The app list's texts are not touched
// here; they change through AppsAppearanceRegistry::set.
void VantorelleAppearance::apply(const std::optional<VantorelleAppearance> &appearance)
{
    if (!appearance)
        return;
    VantorelleAppearanceRegistry::apply(appearance->theme);
    // set replaces the whole object, so the merge with the current texts has to come first.
    if (appearance->community)
        CommunityAppearanceRegistry::set(CommunityAppearanceRegistry::current().merge(*appearance->community));
    if (appearance->blogs)
        BlogsAppearanceRegistry::set(BlogsAppearanceRegistry::current().merge(*appearance->blogs));
    if (appearance->ai)
        AiAppearanceRegistry::set(AiAppearanceRegistry::current().merge(*appearance->ai));
}

// Without an appearance, base is applied as it is. With one, the merge has filled the missing
// texts from defaults, and these replace texts applied earlier, unlike a plain apply of the same
// appearance.
void VantorelleAppearance::applyMerged(const VantorelleAppearance &base,
                                       const std::optional<VantorelleAppearance> &appearance)
{
    apply(base.merge(appearance));
}

// The reference leads into the shared state, so a later apply shows through it; copy the theme to
// keep a fixed one.
const VantorelleTheme &VantorelleAppearanceRegistry::current()
{
    return appearanceState().theme;
}

// Gives the current theme with the overrides laid over it and stores nothing, which suits a theme
// meant for one place.
VantorelleTheme VantorelleAppearanceRegistry::resolve(const std::optional<VantorelleTheme> &theme)
{
    return current().merge(theme);
}

void VantorelleAppearanceRegistry::apply(const std::optional<VantorelleTheme> &theme)
{
    // The merged theme is built as a separate value before the assignment, so the current one is
    // still whole while it is read.
    if (theme)
        appearanceState().theme = current().merge(theme);
}

const AppListStrings &AppsAppearanceRegistry::current()
{
    return appearanceState().apps;
}

// Replaces all texts at once; a caller that wants to keep some must merge them with current()
// beforehand. The other registries' set functions work the same way.
void AppsAppearanceRegistry::set(AppListStrings strings)
{
    appearanceState().apps = std::move(strings);
}

const AiStrings &AiAppearanceRegistry::current()
{
    return appearanceState().ai;
}

void AiAppearanceRegistry::set(AiStrings strings)
{
    appearanceState().ai = std::move(strings);
}

const BlogsStrings &BlogsAppearanceRegistry::current()
{
    return appearanceState().blogs;
}

void BlogsAppearanceRegistry::set(BlogsStrings strings)
{
    appearanceState().blogs = std::move(strings);
}

const CommunityStrings &CommunityAppearanceRegistry::current()
{
    return appearanceState().community;
}

void CommunityAppearanceRegistry::set(CommunityStrings strings)
{
    appearanceState().community = std::move(strings);
}

} // namespace quillomar
