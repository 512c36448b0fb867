#include "platform/headless/HeadlessForms.h"

#include <cmath>
#include <map>
#include <sstream>

namespace bq::platform::headless {

std::int32_t HeadlessLabel::linesFor(TextView text) const {
    const std::int32_t room = static_cast<std::int32_t>(width() / 15) - 2;
    std::int32_t lines = 1, used = 0;
    for (char16_t c : text) {
        if (c >= 0xDC00 && c < 0xE000) continue;  // the second half of a pair: drawn with the first
        const bool narrow = c < 0x80 || (c >= 0xFF61 && c <= 0xFF9F);
        const std::int32_t w = narrow ? 7 : 14;
        // `used > 0` keeps a character wider than the whole room on a line of its own instead of
        // adding an empty line.
        if (used > 0 && used + w > room) {
            ++lines;
            used = 0;
        }
        used += w;
    }
    return lines;
}

namespace {
// Default stream formatting, so 1575 prints as "1575" and 0.5 as "0.5", keeping journal lines
// short.
std::string number(double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Shared by every picture box, so `describe` finds a bitmap made by any of them; nothing here
// erases an entry.
std::map<Handle, std::string>& bitmapDescriptions() {
    static std::map<Handle, std::string> d;
    return d;
}

// Subtracted twice from each side's total in `scaleWidth` and `scaleHeight`.
constexpr double kBorder = 2;  // the sunken border of a picture box, pixels on each side
}  // namespace

// --------------------------------------------------------------------------------------
void HeadlessCheckBox::setValue(std::int16_t requested) {
    // Any value other than 1 counts as 0, and the click event fires only when the value really
    // changes.
    const std::int16_t v = requested == 1 ? 1 : 0;
    if (v == value_) return;
    value_ = v;
    if (click_) click_();
}

Text HeadlessListBox::item(std::int32_t i) const {
    // An index outside the list gives empty text instead of throwing.
    if (i < 0 || i >= count()) return {};
    return items_[static_cast<std::size_t>(i)];
}

void HeadlessListBox::setListIndex(std::int32_t i) {
    // Out-of-range indexes fold to -1, meaning no selection; the click event fires even when the
    // index is unchanged.
    index_ = (i < -1 || i >= count()) ? -1 : i;
    if (click_) click_();
}

// --------------------------------------------------------------------------------------
void HeadlessForm::setCaption(TextView c) {
    caption_ = Text(c);
    journal_.add(name_ + ".caption " + toUtf8(c));
}

void HeadlessForm::move(double left, double top) {
    g_.left = left;
    g_.top = top;
    journal_.add(name_ + ".move " + number(left) + " " + number(top));
}

void HeadlessForm::show() {
    visible_ = true;
    journal_.add(name_ + ".show");
    // `afterFirstShow` runs on the first show only; later shows just set visibility and write to
    // the journal.
    if (shownOnce_) return;
    shownOnce_ = true;
    if (afterFirstShow) afterFirstShow();
}

void HeadlessForm::hide() {
    visible_ = false;
    journal_.add(name_ + ".hide");
}

void HeadlessForm::setIcon(Picture p) {
    icon_ = std::move(p);
    iconSet_ = true;
    journal_.add(name_ + ".icon " + (icon_ ? std::to_string(icon_->handle) : std::string("none")));
}

Handle HeadlessForm::iconHandle() const {
    // Until `setIcon` is called the form reports `builtInIcon`; after an empty picture is set it
    // reports 0.
    if (!iconSet_) return builtInIcon;
    return icon_ ? icon_->handle : 0;
}

// --------------------------------------------------------------------------------------
HeadlessPictureBox::HeadlessPictureBox(HeadlessSystem& system, Geometry g, bool twipsScale)
    : HeadlessControl(g), system_(system), twips_(twipsScale), dc_(system.newHandle()) {
    // Lets the system find this box by its drawing handle; the destructor removes it, so the
    // system must outlive every box.
    system_.registerSurface(dc_, this);
}

HeadlessPictureBox::~HeadlessPictureBox() { system_.forgetSurface(dc_); }

void HeadlessPictureBox::setPicture(Picture p) {
    picture_ = std::move(p);
    // Starting over keeps the surface to what this picture shows, e.g. "ground dark" then "picture
    // 7".
    surface.clear();
    if (darkGround) draw("ground dark");
    if (picture_) draw("picture " + std::to_string(picture_->handle));
}

Picture HeadlessPictureBox::image() {
    // `imageFails` lets a test make the capture answer an empty picture.
    if (imageFails) return {};
    Handle bitmap = system_.newHandle();
    std::string d;
    // Joins the surface lines with "; ", e.g. "ground dark; picture 7".
    for (const auto& s : surface) d += (d.empty() ? "" : "; ") + s;
    bitmapDescriptions()[bitmap] = d;
    return system_.createPicture(PictureKind::Bitmap, bitmap, 0, 0, 0);
}

std::string HeadlessPictureBox::describe(Handle bitmap) {
    auto it = bitmapDescriptions().find(bitmap);
    return it == bitmapDescriptions().end() ? std::string() : it->second;
}

void HeadlessPictureBox::setWidth(double w) { g_.width = w; }

double HeadlessPictureBox::scaleWidth() const {
    // With width 50 and 15 twips per pixel, a twips box reports (50 - 4) * 15 = 690; a pixel box
    // reports 46.
    double inner = g_.width - 2 * kBorder;
    return twips_ ? inner * system_.twipsPerPixelX() : inner;
}

double HeadlessPictureBox::scaleHeight() const {
    double inner = g_.height - 2 * kBorder;
    return twips_ ? inner * system_.twipsPerPixelY() : inner;
}

void HeadlessPictureBox::paintPicture(const PictureBox& source, double dx, double dy, double dw, double dh,
                                      double sx, double sy, double sw, double sh) {
    Picture p = source.picture();
    // Only records the copy as a line on the surface; no pixels are moved.
    draw("paint " + (p ? std::to_string(p->handle) : std::string("none")) + " to " + number(dx) + "," + number(dy) +
         " " + number(dw) + "x" + number(dh) + " from " + number(sx) + "," + number(sy) + " " + number(sw) + "x" +
         number(sh));
}

// --------------------------------------------------------------------------------------
void HeadlessMenuItem::setVisible(bool v) {
    // Setting the same visibility again leaves face and name as they are; hiding keeps `text`.
    if (v == visible_) return;
    visible_ = v;
    // Items hidden by the runtime leave the system menu and lose any face they had.
    if (!v) {
        face = 0;
        name.clear();
    }
}

// --------------------------------------------------------------------------------------
namespace {
// A box designed in twips on the resident form, which measures in pixels.
Geometry boxGeometry(const HeadlessSystem& system, double widthTwips, double heightTwips) {
    // Rounded to the nearest pixel: 750 by 300 twips at 15 twips per pixel gives 50 by 20.
    return {0, 0, std::nearbyint(widthTwips / system.twipsPerPixelX()),
            std::nearbyint(heightTwips / system.twipsPerPixelY())};
}
}  // namespace

HeadlessResidentWindow::HeadlessResidentWindow(HeadlessSystem& system, ResidentEvents& events)
    : system_(system),
      events_(events),
      form_("Form00", system.newHandle(), u"Bramblequill", {0, 0, 1575, 465}, system.journal()),
      bar_(system.newHandle()),
      popup_(system.newHandle()) {
    // Slot k gets menu id kFirstSlotId + k and a pixel-scaled box of its own, in the same order as
    // the items.
    for (int k = 0; k < kLaunchSlots; ++k) {
        auto caption = u"P_TSK" + decimal(k);
        auto item = std::make_unique<HeadlessMenuItem>(kFirstSlotId + static_cast<std::uint32_t>(k), caption);
        items_.push_back(std::move(item));
        boxes_.push_back(std::make_unique<HeadlessPictureBox>(system, boxGeometry(system, 750, 300), false));
    }
    work_ = std::make_unique<HeadlessPictureBox>(system, boxGeometry(system, 615, 615), true);
    placeholder_ = std::make_unique<HeadlessPictureBox>(system, boxGeometry(system, 615, 615), true);
    placeholder_->setPicture(system.createPicture(PictureKind::Bitmap, 0x99, 0, 0, 0));
    all_.push_back(std::make_unique<HeadlessMenuItem>(kSeparatorId, u"-"));
    all_.push_back(std::make_unique<HeadlessMenuItem>(kSmallId, u" 全ｳｨﾝﾄﾞｳを最小化"));
    all_.push_back(std::make_unique<HeadlessMenuItem>(kSetId, u" 設定"));
    all_.push_back(std::make_unique<HeadlessMenuItem>(kEndId, u" 終了"));
    // Lets the system reach this window by its handle; the destructor removes it again.
    system.registerWindow(form_.hwnd(), this);
}

HeadlessResidentWindow::~HeadlessResidentWindow() { system_.forgetWindow(form_.hwnd()); }

// Visible launch slots come first, then the four fixed items, so positions shift as slots are
// hidden.
std::vector<const HeadlessMenuItem*> HeadlessResidentWindow::popupItems() const {
    std::vector<const HeadlessMenuItem*> out;
    for (const auto& i : items_)
        if (i->visible()) out.push_back(i.get());
    for (const auto& i : all_) out.push_back(i.get());
    return out;
}

HeadlessMenuItem& HeadlessResidentWindow::item(std::uint32_t id) {
    for (auto& i : items_)
        if (i->id == id) return *i;
    for (auto& i : all_)
        if (i->id == id) return *i;
    // Ids of neither list throw `std::out_of_range`.
    throw std::out_of_range("no menu item " + std::to_string(id));
}

std::uint32_t HeadlessResidentWindow::idAt(std::int32_t pos) const {
    auto visible = popupItems();
    // A position past the visible items answers 0xFFFFFFFF; with only slots 0 and 2 visible,
    // position 1 is slot 2 and position 2 the separator.
    if (pos < 0 || static_cast<std::size_t>(pos) >= visible.size()) return 0xFFFFFFFFu;
    return visible[static_cast<std::size_t>(pos)]->id;
}

bool HeadlessResidentWindow::setFace(std::uint32_t id, Handle bitmap) {
    // Only visible launch slots take a face; the fixed items are never searched, and the call
    // answers false.
    for (auto& i : items_)
        if (i->id == id && i->visible()) {
            i->face = bitmap;
            i->name.clear();  // a new picture takes the place of the text as well
            i->text.clear();
            return true;
        }
    return false;
}

// Only a picture item takes a name: a text item's text is what it shows.
bool HeadlessResidentWindow::setName(std::uint32_t id, TextView name, TextView text) {
    for (auto& i : items_)
        if (i->id == id && i->visible() && i->face != 0) {
            i->name = Text(name);
            i->text = Text(text);
            return true;
        }
    return false;
}

void HeadlessResidentWindow::popupMenu(std::int32_t flags) {
    ++popups;
    system_.journal().add("popupMenu " + std::to_string(flags));
    // Without `onPopup`, or when it picks nothing, the popup closes with no event; the separator's
    // id also reaches no event.
    if (!onPopup) return;
    std::optional<std::uint32_t> chosen = onPopup(*this);
    if (!chosen) return;
    std::uint32_t id = *chosen;
    if (id >= kFirstSlotId && id < kFirstSlotId + kLaunchSlots)
        events_.P_TSK_Click(static_cast<std::int16_t>(id - kFirstSlotId));
    else if (id == kSmallId)
        events_.P_SMALL_Click();
    else if (id == kSetId)
        events_.P_SET_Click();
    else if (id == kEndId)
        events_.P_END_Click();
}

void HeadlessResidentWindow::setMenuColours(const std::optional<MenuColours>& colours) {
    menuColours = colours;
    // Boxes read `darkGround` in `setPicture`, so the new ground shows only on their next picture.
    for (auto& box : boxes_) box->darkGround = colours.has_value();
    work_->darkGround = colours.has_value();
    system_.journal().add(colours ? "menuColours dark" : "menuColours system");
}

void HeadlessResidentWindow::unload() {
    // The handler may set `cancel` nonzero to keep the window loaded, and then no unload is
    // recorded.
    std::int16_t cancel = 0;
    events_.Form_Unload(cancel);
    if (cancel == 0) {
        unloaded = true;
        system_.journal().add("Form00.unloaded");
    }
}

// --------------------------------------------------------------------------------------
HeadlessSettingsWindow::HeadlessSettingsWindow(HeadlessSystem& system, SettingsEvents& events)
    : events_(events),
      form_("Form01", system.newHandle(), u"Bramblequill", {60, 285, 6360, 7830}, system.journal()),
      def_({2100, 600, 10335, 255}),
      states_({0, 7560, 6375, 255}),
      check_({120, 600, 1935, 195}, [&events] { events.Check1_Click(); }),
      list_({0, 900, 6135, 5910}, [&events] { events.List1_Click(); }),
      dwn_(u"↓", {120, 6960, 375, 495}),
      up_(u"↑", {600, 6960, 375, 495}),
      c1_(u"閉じる", {5040, 6960, 1215, 495}),
      c2_(u"削除", {3720, 6960, 1215, 495}),
      c3_(u"起動", {2400, 6960, 1215, 495}),
      c4_(u"バージョン", {1080, 6960, 1215, 495}),
      c5_(u"ヘルプ", {5040, 40, 1215, 495}) {
    // The real window lays itself out when it is first shown.
    form_.afterFirstShow = [&events] { events.Form_Resize(); };
}

void HeadlessSettingsWindow::unload() {
    // A second call does nothing, so `Form_Unload` runs once per window.
    if (unloaded) return;
    events_.Form_Unload();
    unloaded = true;
    form_.hide();
}

// --------------------------------------------------------------------------------------
std::unique_ptr<ResidentWindow> HeadlessForms::createResidentWindow(ResidentEvents& events) {
    // On a forced failure `resident` keeps whatever it pointed at before.
    if (residentWindowFails) return nullptr;
    auto w = std::make_unique<HeadlessResidentWindow>(system_, events);
    // The caller owns the window; this pointer is only for tests to reach it.
    resident = w.get();
    return w;
}

std::unique_ptr<SettingsWindow> HeadlessForms::createSettingsWindow(SettingsEvents& events) {
    auto w = std::make_unique<HeadlessSettingsWindow>(system_, events);
    settings = w.get();
    ++settingsWindowsCreated;
    system_.journal().add("Form01.created");
    return w;
}

}  // namespace bq::platform::headless
