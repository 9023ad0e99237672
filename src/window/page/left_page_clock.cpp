/*
 * Draws a running m:ss clock over a web view, from readings taken of the page while it was live.
 * ask() polls the page, and its answers fill request_ (where and how to draw) and origin_ (when
 * the count began). committed() freezes both and starts tick(), which redraws as the seconds turn;
 * page_shown() hides the drawing, clears the readings and asks again if the splash is the page.
 * Placing and drawing both go through area(), which needs request_, so request_ stays set for as
 * long as showing_ is true.
 */
#include "window/page/left_page_clock.h"

#include "platform/gtk/glib_holders.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

namespace window {

namespace {

    constexpr double largest_box = 8192;  // page pixels; larger than any screen
    constexpr std::size_t longest_text = 512;

    // Both bounds are allowed. NaN compares false with either bound and would pass them, so the
    // finite check comes first.
    std::optional<double> number(const nlohmann::json& value, double low, double high)
    {
        if (!value.is_number())
            return std::nullopt;
        double n = value.get<double>();
        if (!std::isfinite(n) || n < low || n > high)
            return std::nullopt;
        return n;
    }

    std::optional<GdkRGBA> colour(const nlohmann::json& value)
    {
        GdkRGBA parsed;
        if (!value.is_string() || !gdk_rgba_parse(&parsed, value.get<std::string>().c_str()))
            return std::nullopt;
        return parsed;
    }

    // The limit counts UTF-8 bytes, not characters, and a longer text is refused rather than cut.
    std::optional<std::string> text(const nlohmann::json& value, std::size_t longest)
    {
        if (!value.is_string() || value.get<std::string>().size() > longest)
            return std::nullopt;
        return value.get<std::string>();
    }

    // A missing key becomes a null, which the helpers refuse as the wrong type, so one absent or
    // bad field discards the whole line. The object check comes first because value() throws on
    // anything else. x and y may be negative, for a box partly scrolled out of view.
    std::optional<TextLine> parse_line(const nlohmann::json& line)
    {
        if (!line.is_object())
            return std::nullopt;
        auto x = number(line.value("x", nlohmann::json()), -largest_box, largest_box);
        auto y = number(line.value("y", nlohmann::json()), -largest_box, largest_box);
        auto width = number(line.value("width", nlohmann::json()), 0, largest_box);
        auto height = number(line.value("height", nlohmann::json()), 0, 512);
        auto size = number(line.value("size", nlohmann::json()), 1, 256);
        auto spacing = number(line.value("line", nlohmann::json()), 0, 512);
        auto weight = number(line.value("weight", nlohmann::json()), 1, 1000);
        auto family = text(line.value("family", nlohmann::json()), longest_text);
        auto fore = colour(line.value("colour", nlohmann::json()));
        auto under = colour(line.value("under", nlohmann::json()));
        auto words = text(line.value("text", nlohmann::json()), longest_text);
        if (!x || !y || !width || !height || !size || !spacing || !weight || !family || !fore || !under || !words)
            return std::nullopt;
        return TextLine { *x, *y, *width, *height, *family, *size, *spacing, static_cast<int>(*weight), *fore, *under, *words };
    }

    // Lays the words out in page pixels, wrapped to the box's width; the caller has already scaled
    // cr by the zoom. The font's own line height is measured first, since both the gap between
    // wrapped lines and the shift of the first one come from it.
    void draw_line(cairo_t* cr, const TextLine& line, const std::string& words)
    {
        auto* layout = pango_cairo_create_layout(cr);
        auto* font = pango_font_description_new();
        pango_font_description_set_family(font, line.family.c_str());
        // An absolute size is in device units, so the page's pixels are not scaled again by the
        // screen's font resolution as points would be.
        pango_font_description_set_absolute_size(font, line.size * PANGO_SCALE);
        pango_font_description_set_weight(font, static_cast<PangoWeight>(line.weight));
        pango_layout_set_font_description(layout, font);
        pango_layout_set_width(layout, static_cast<int>(line.width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(layout, words.c_str(), -1);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        PangoRectangle logical;
        pango_layout_iter_get_line_extents(iter, nullptr, &logical);
        pango_layout_iter_free(iter);
        double font_line = double(logical.height) / PANGO_SCALE;
        // The page centres each line's text in its line box.
        double page_line = line.line > 0 ? line.line : font_line;
        // Pango adds spacing between lines, so it gets only the difference: a page line of 24 over
        // a font line of 18 gives 6 between lines, and the text starts 3 lower. A tighter page
        // line makes both negative.
        if (line.line > 0)
            pango_layout_set_spacing(layout, static_cast<int>((page_line - font_line) * PANGO_SCALE));
        gdk_cairo_set_source_rgba(cr, &line.colour);
        cairo_move_to(cr, line.x, line.y + (page_line - font_line) / 2);
        pango_cairo_show_layout(cr, layout);
        pango_font_description_free(font);
        g_object_unref(layout);
    }

    // The clock and detail line, in the splash's own document only, while
    // its clock shows; how long it has counted, in milliseconds, as it reads
    // and since it last turned.
    constexpr const char* clock_question = R"JS(
if (document.URL.split("#")[0] !== SPLASH)
  return null;
const clock = document.getElementById("elapsed"), detail = document.getElementById("status-detail");
if (!clock || !detail || clock.getClientRects().length === 0)
  return null;
const shown = /^(\d+):(\d\d)$/.exec(clock.textContent);
if (!shown)
  return null;
// When the clock last turned: the time it reads is that second and what
// has passed since.
if (!globalThis.kestrumClockTurned || globalThis.kestrumClockTurned.clock !== clock) {
  const turned = { clock, at: null };
  new MutationObserver(() => { turned.at = performance.now(); }).observe(clock, { childList: true, characterData: true, subtree: true });
  globalThis.kestrumClockTurned = turned;
}
const since = globalThis.kestrumClockTurned.at === null ? 0 : Math.min(999, performance.now() - globalThis.kestrumClockTurned.at);
const under = (el) => {
  for (let node = el; node; node = node.parentElement) {
    const colour = getComputedStyle(node).backgroundColor;
    if (colour && colour !== "transparent" && !/^rgba\(.*,\s*0\)$/.test(colour))
      return colour;
  }
  return "rgb(255, 255, 255)";
};
const line = (el) => {
  const box = el.getBoundingClientRect(), style = getComputedStyle(el);
  return { x: box.left, y: box.top, width: box.width, height: box.height,
    family: style.fontFamily.replace(/["']/g, ""), size: parseFloat(style.fontSize),
    line: parseFloat(style.lineHeight) || 0, weight: parseInt(style.fontWeight, 10) || 400,
    colour: style.color, under: under(el), text: el.textContent.slice(0, 200) };
};
return JSON.stringify({ elapsed: (Number(shown[1]) * 60 + Number(shown[2])) * 1000 + since, clock: line(clock), detail: line(detail) });
)JS";

    // Fills in the address the script compares with. The JSON dump quotes and escapes it into a
    // script string literal, and the fragment is cut because the script cuts it from the
    // document's URL too.
    std::string question_for(const std::string& splash)
    {
        std::string question = clock_question;
        std::string href = splash.substr(0, splash.find('#'));
        question.replace(question.find("SPLASH"), 6, nlohmann::json(href).dump());
        return question;
    }

} // namespace

// The upper bound on elapsed keeps the conversion to whole milliseconds within range; the page
// sends fractions, which are dropped.
std::optional<ClockRequest> parse_clock_request(const nlohmann::json& args)
{
    if (!args.is_object())
        return std::nullopt;
    auto elapsed = number(args.value("elapsed", nlohmann::json()), 0, 1e12);
    auto clock = parse_line(args.value("clock", nlohmann::json()));
    auto detail = parse_line(args.value("detail", nlohmann::json()));
    if (!elapsed || !clock || !detail)
        return std::nullopt;
    return ClockRequest { std::chrono::milliseconds(static_cast<long long>(*elapsed)), *clock, *detail };
}

// Rounds down to the second: 65999 ms reads 1:05. Minutes are not carried into hours, so an hour
// reads 60:00, and a negative time reads 0:00.
std::string clock_text(std::chrono::milliseconds elapsed)
{
    long long seconds = std::max<long long>(0, elapsed.count() / 1000);
    long long rest = seconds % 60;
    return std::to_string(seconds / 60) + ":" + (rest < 10 ? "0" : "") + std::to_string(rest);
}

LeftPageClock::LeftPageClock(WebKitWebView* web_view, GtkOverlay* overlay, std::string splash)
    : web_view_(web_view)
    , drawing_(gtk_drawing_area_new())
    , question_(question_for(splash))
{
    // Keeps a show_all on the window from revealing the drawing before committed() shows it.
    gtk_widget_set_no_show_all(drawing_, TRUE);
    gtk_widget_set_can_focus(drawing_, FALSE);
    gtk_overlay_add_overlay(overlay, drawing_);
    // Clicks and other pointer input go through to the page beneath.
    gtk_overlay_set_overlay_pass_through(overlay, drawing_, TRUE);
    connections_.push_back(platform::connect(overlay, "get-child-position", &on_child_position, this));
    connections_.push_back(platform::connect(drawing_, "draw", &on_draw, this));
}

LeftPageClock::~LeftPageClock()
{
    // Both timers call back into this object. An answer still on its way is dropped by
    // ask_document, as its counter goes with document_.
    ticks_.stop();
    asks_.stop();
}

void LeftPageClock::committed(bool splash)
{
    // Counted on first, so that an answer still coming from the page just left cannot change what
    // is about to be drawn. A further commit while the clock shows leaves it running as it is.
    document_.next();
    asks_.stop();
    if (request_ && !showing_) {
        showing_ = true;
        gtk_widget_show(drawing_);
        gtk_widget_queue_resize(drawing_);
        tick();
    }
    // Kept for page_shown(), which starts the asking once this page has painted.
    splash_shown_ = splash;
}

// A repeated call for a splash already being asked returns early and keeps the readings gathered
// so far. A commit stops asks_, so a newly committed page gets past that check and starts afresh.
void LeftPageClock::page_shown()
{
    // The splash still live: it is being asked already.
    if (!showing_ && splash_shown_ && asks_.active())
        return;
    if (showing_) {
        showing_ = false;
        ticks_.stop();
        gtk_widget_hide(drawing_);
    }
    // Whatever was known belonged to the page that has gone.
    request_.reset();
    // Left in place, the earlier page's origin would win the std::min in ask() and put the new
    // clock ahead.
    origin_.reset();
    said_.reset();
    if (splash_shown_)
        ask();
}

// Once a second, through the next page's load, until it commits.
void LeftPageClock::ask()
{
    // The answer is counted from the asking: the clock drawn is never
    // behind the page's, at most ahead by the round trip.
    auto asked = std::chrono::steady_clock::now();
    // The script answers null when the page shows no readable clock; request_ is then cleared, and
    // a commit after that draws nothing.
    ask_document(web_view_, question_.c_str(), document_, [this, asked](JSCValue* answer) {
        std::optional<ClockRequest> request;
        if (jsc_value_is_string(answer)) {
            platform::GCharHolder text(jsc_value_to_string(answer));
            // Parsing with exceptions off turns malformed text into a discarded value, which
            // parse_clock_request refuses because it is no object.
            request = parse_clock_request(nlohmann::json::parse(text ? text.get() : "", nullptr, false));
        }
        if (showing_)
            return;
        request_ = std::move(request);
        if (!request_)
            return;
        // The earliest origin wins, since a reading can lag but the count must not step back.
        // Asked at 10.0 s, a clock reading 3000 ms puts the origin at 7.0 s; asked at 11.0 s, one
        // reading 4600 ms, its last turn now known, moves it to 6.4 s. A later reading that gives
        // 6.5 s changes nothing.
        auto reached = asked - request_->elapsed;
        origin_ = origin_ ? std::min(*origin_, reached) : reached;
    });
    // The next asking is set whether or not this one has been answered.
    asks_.start(1000, [this] { ask(); });
}

// Kept even when nothing is drawn yet, so a detail given before the commit appears with the clock.
// The resize is needed because area() grows to take in the detail line.
void LeftPageClock::say(const std::string& detail)
{
    said_ = detail;
    if (showing_) {
        gtk_widget_queue_resize(drawing_);
        gtk_widget_queue_draw(drawing_);
    }
}

// Worked out from origin_ at the moment of the call, so a late or missed tick cannot make the
// clock lose time.
std::string LeftPageClock::shown_clock() const
{
    if (!showing_ || !origin_)
        return {};
    return clock_text(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *origin_));
}

std::string LeftPageClock::shown_detail() const { return showing_ && said_ ? *said_ : std::string(); }

// Redrawn as each whole second begins.
void LeftPageClock::tick()
{
    if (!showing_ || !origin_)
        return;
    gtk_widget_queue_draw(drawing_);
    auto counted = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *origin_);
    // At 65300 ms the next tick is 700 ms away; exactly on a second it is 1000, so the wait is
    // never zero.
    auto to_next = 1000 - counted.count() % 1000;
    ticks_.start(static_cast<guint>(to_next), [this] { tick(); });
}

// The clock's line; with a detail of the window's, both lines and what lies
// between them. The page's own detail stays as its frame shows it.
GdkRectangle LeftPageClock::area() const
{
    // Callers check request_ first. Without a detail of the window's, both references are the
    // clock's line and the union is just its box.
    const auto& b = request_->clock;
    const auto& a = said_ ? request_->detail : b;
    double zoom = webkit_web_view_get_zoom_level(web_view_);
    double left = std::min(a.x, b.x), top = std::min(a.y, b.y);
    double right = std::max(a.x + a.width, b.x + b.width), bottom = std::max(a.y + a.height, b.y + b.height);
    // Zoom turns page pixels into widget pixels, and the edges are rounded outwards so no part of
    // the text is cut. A left edge of 10.4 and a right edge of 60.4 at zoom 1.5 become 15 and 91,
    // a width of 76.
    int x = static_cast<int>(std::floor(left * zoom)), y = static_cast<int>(std::floor(top * zoom));
    return GdkRectangle { x, y, static_cast<int>(std::ceil(right * zoom)) - x, static_cast<int>(std::ceil(bottom * zoom)) - y };
}

gboolean LeftPageClock::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer data) noexcept
{
    auto* self = static_cast<LeftPageClock*>(data);
    // The signal comes for the overlay's other children too; FALSE leaves their placing to GTK.
    if (child != self->drawing_ || !self->request_)
        return FALSE;
    *allocation = self->area();
    return TRUE;
}

gboolean LeftPageClock::on_draw(GtkWidget*, cairo_t* cr, gpointer data) noexcept
{
    auto* self = static_cast<LeftPageClock*>(data);
    platform::guard_callback("left page clock", [&] {
        if (!self->showing_ || !self->request_)
            return;
        const auto& r = *self->request_;
        GdkRectangle at = self->area();
        double zoom = webkit_web_view_get_zoom_level(self->web_view_);
        // The drawing's corner lies at area()'s corner, which is already zoomed, so the shift must
        // come before the scale. After both, the lines are drawn at their page coordinates.
        cairo_translate(cr, -at.x, -at.y);
        cairo_scale(cr, zoom, zoom);
        // The background covers the stopped clock in the page's frame, which would otherwise show
        // through behind the new digits.
        gdk_cairo_set_source_rgba(cr, &r.clock.under);
        cairo_paint(cr);
        if (self->said_)
            draw_line(cr, r.detail, *self->said_);
        draw_line(cr, r.clock, self->shown_clock());
    });
    return TRUE;
}

} // namespace window
