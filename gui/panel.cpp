#include "gui/panel.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "gui/endless_progress.h"
#include "gui/file_dialog.h"
#include "gui/input_file.h"
#include "gui/progress_text.h"
#include "gui/taskbar_progress.h"

namespace varnholt::gui {
namespace {

constexpr const char* kCommands[] = {"phones"};
constexpr int kCommandCount = 1;

const ImVec4 kPrimary(0.13f, 0.44f, 0.86f, 1.0f);
const ImVec4 kPrimaryHovered(0.20f, 0.52f, 0.95f, 1.0f);
const ImVec4 kPrimaryActive(0.09f, 0.35f, 0.72f, 1.0f);
const ImVec4 kErrorColour(0.84f, 0.19f, 0.19f, 1.0f);

std::string IconText(const char* icon, const char* text) { return std::string(icon) + "  " + text; }

float ButtonWidth(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

void CentredText(const char* text) {
  float width = ImGui::CalcTextSize(text).x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - width) * 0.5f));
  ImGui::TextUnformatted(text);
}

// The length of the UTF-8 character at p, at least 1 and never past stop.
std::size_t CharacterLength(const char* p, const char* stop) {
  unsigned int c = 0;
  const int length = ImTextCharFromUtf8(&c, p, stop);
  return static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(length, 1, stop - p));
}

// How far ahead a line feed is looked for. A line of the dialog or the run
// area holds far fewer bytes, so a paragraph of any length costs in
// proportion to its length, not to its square.
constexpr std::size_t kLookahead = 64 * 1024;

// Breaks text into lines no wider than width: at its own line feeds and,
// within a paragraph, between words (a word wider than a line is broken
// between characters). Starts at byte from, which must begin a line, and
// stops after the line that reaches budget bytes or at the end; returns where
// it stopped. at_line_start tells whether from follows a line feed (or is the
// start), so that an empty last paragraph still gets its line.
std::size_t WrapText(std::string_view text, std::size_t from, std::size_t budget, float width,
                     std::vector<std::string_view>& lines, bool& at_line_start, float* widest) {
  ImFont* font = ImGui::GetFont();
  const float size = ImGui::GetFontSize();
  const float font_scale = size / font->FontSize;
  const char* const end = text.data() + text.size();
  const char* p = text.data() + from;
  const char* const start = p;
  while (p < end && static_cast<std::size_t>(p - start) < budget) {
    const std::size_t ahead = std::min(static_cast<std::size_t>(end - p), kLookahead);
    const char* line_feed = static_cast<const char*>(std::memchr(p, '\n', ahead));
    const char* stop = line_feed != nullptr ? line_feed : p + ahead;
    const char* cut = p == stop ? p : font->CalcWordWrapPositionA(font_scale, p, stop, width);
    if (cut == p && p < stop) cut = p + CharacterLength(p, stop);  // a glyph wider than the line: take it anyway
    if (line_feed == nullptr && cut == stop && stop < end) {
      while (cut > p + 1 && (static_cast<unsigned char>(*cut) & 0xC0) == 0x80) --cut;  // not inside a character
    }
    std::string_view line(p, static_cast<std::size_t>(cut - p));
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.push_back(line);
    if (widest != nullptr) {
      *widest = std::max(*widest, font->CalcTextSizeA(size, FLT_MAX, 0, line.data(), line.data() + line.size()).x);
    }
    p = cut;
    const char* paragraph_end = line_feed != nullptr ? line_feed : end;
    while (p < paragraph_end && *p == ' ') ++p;  // the blank at the break goes with it
    at_line_start = p == line_feed;
    if (at_line_start) ++p;
  }
  if (p == end && at_line_start) {
    lines.emplace_back();  // the text is empty or ends with a line feed
    at_line_start = false;
  }
  return static_cast<std::size_t>(p - text.data());
}

// A short text, whole, in the current font.
std::vector<std::string_view> WrapLines(std::string_view text, float width) {
  std::vector<std::string_view> lines;
  bool at_line_start = true;
  WrapText(text, 0, text.size(), width, lines, at_line_start, nullptr);
  return lines;
}

// Lines centred in width from the cursor on, one after another as one item;
// with span the item covers the whole width, not only the lines.
void CentredLines(const std::vector<std::string_view>& lines, float width, bool span) {
  const float left = ImGui::GetCursorPosX();
  const float top = ImGui::GetCursorPosY();
  ImGui::BeginGroup();
  if (span) {
    ImGui::Dummy(ImVec2(width, 0));
    ImGui::SetCursorPosY(top);
  }
  for (std::string_view line : lines) {
    const float line_width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
    ImGui::SetCursorPosX(left + std::max(0.0f, (width - line_width) * 0.5f));
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
  }
  ImGui::EndGroup();
}

// How narrow a field beside its button may get, before scaling.
constexpr float kNarrowestField = 140;
// The lines that the run area keeps for the counts and for the status.
constexpr int kCountLines = 2;
constexpr int kStatusLines = 2;
// How much of a dialog's message is broken into lines per frame.
constexpr std::size_t kWrapBytesPerFrame = 1 << 20;

}  // namespace

void ApplyPanelStyle(float scale) {
  ImGui::StyleColorsLight();
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = ImVec2(12, 12);
  style.FramePadding = ImVec2(8, 6);
  style.ItemSpacing = ImVec2(8, 8);
  style.FrameRounding = 4;
  style.PopupRounding = 4;
  style.WindowRounding = 6;
  style.FrameBorderSize = 1;
  style.Colors[ImGuiCol_PlotHistogram] = kPrimary;
  style.Colors[ImGuiCol_ModalWindowDimBg] = ImVec4(0, 0, 0, 0.35f);
  style.ScaleAllSizes(scale);
}

Panel::Panel(PanelDependencies dependencies, Fonts fonts, float scale, std::string token)
    : dependencies_(std::move(dependencies)), fonts_(fonts), scale_(scale), token_(std::move(token)) {}

std::string Panel::Command() const { return command_ >= 0 && command_ < kCommandCount ? kCommands[command_] : ""; }

void Panel::Record(Widget widget) {
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  places_[static_cast<std::size_t>(widget)] = WidgetPlace{
      ImGui::GetItemRectMin(), ImGui::GetItemRectMax(),
      (context.LastItemData.InFlags & ImGuiItemFlags_Disabled) == 0};
}

void Panel::Draw() {
  places_.fill(std::nullopt);
  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->WorkPos);
  ImGui::SetNextWindowSize(viewport->WorkSize);
  constexpr ImGuiWindowFlags kFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                      ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus;
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::Begin("panel", nullptr, kFlags);
  ImGui::PopStyleVar();

  ImGui::PushFont(fonts_.bold);
  CentredText("Настройки задачи");
  Record(Widget::kHeading);
  ImGui::PopFont();
  ImGui::Separator();
  DrawForm();
  const float form_bottom = ImGui::GetCursorPosY();
  DrawRunArea(ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y);
  UpdateMinimumSize(form_bottom);
  ImGui::End();

  DrawDialog();
}

void Panel::DrawForm() {
  const ImGuiStyle& style = ImGui::GetStyle();
  if (!ImGui::BeginTable("form", 2, ImGuiTableFlags_SizingFixedFit)) return;
  ImGui::TableSetupColumn("label", ImGuiTableColumnFlags_WidthFixed);
  ImGui::TableSetupColumn("content", ImGuiTableColumnFlags_WidthStretch);

  auto label = [](const char* text) {
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::TableSetColumnIndex(1);
  };
  // A field taking what its button leaves, with the button at the right end.
  auto field_width = [&style](const std::string& button) {
    return std::max(1.0f, ImGui::GetContentRegionAvail().x - ButtonWidth(button) - style.ItemSpacing.x);
  };

  const std::string save = IconText(kIconSave, "Сохранить");
  const std::string open = IconText(kIconFile, "Открыть");
  // While the file chooser is open only its own button responds: it brings
  // the chooser back to the front.
  const bool inert = busy_ || choosing_file_;

  label("Токен API:");
  ImGui::BeginDisabled(inert);
  ImGui::SetNextItemWidth(field_width(save));
  ImGui::InputTextWithHint("##token", "Токен для Varnholt API...", &token_, ImGuiInputTextFlags_Password);
  Record(Widget::kTokenField);
  ImGui::SameLine();
  if (ImGui::Button(save.c_str())) saveToken();
  Record(Widget::kSaveButton);
  ImGui::EndDisabled();

  label("Входной файл:");
  ImGui::SetNextItemWidth(field_width(open));
  ImGui::BeginDisabled(true);  // only the file-open dialog sets the path
  ImGui::InputTextWithHint("##input", "Путь к файлу...", &input_path_, ImGuiInputTextFlags_ReadOnly);
  Record(Widget::kInputPathField);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(busy_);
  if (ImGui::Button(open.c_str())) chooseInputFile();
  Record(Widget::kOpenButton);
  ImGui::EndDisabled();

  label("Выходной (.csv):");
  ImGui::BeginDisabled(inert);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##output", "Например: result.csv", &output_name_);
  Record(Widget::kOutputNameField);
  ImGui::EndDisabled();

  label("Команда:");
  ImGui::BeginDisabled(inert);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string preview = command_ >= 0 ? kCommands[command_] : "(Select one)";
  if (ImGui::BeginCombo("##command", preview.c_str())) {
    for (int i = 0; i < kCommandCount; ++i) {
      // Picking an option is all a change does; the job reads the selection when it starts.
      if (ImGui::Selectable(kCommands[i], i == command_)) command_ = i;
    }
    ImGui::EndCombo();
  }
  Record(Widget::kCommandSelect);
  ImGui::EndDisabled();

  ImGui::EndTable();
}

float Panel::RunAreaHeight(bool busy, int count_lines, int status_lines) const {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x * 0.5f;
  const float count_height = static_cast<float>(count_lines) * ImGui::GetTextLineHeightWithSpacing();
  const float stop_height = busy ? ImGui::GetFrameHeight() + style.ItemSpacing.y : 0;
  const float status_height = static_cast<float>(status_lines) * fonts_.italic->FontSize +
                              static_cast<float>(std::max(0, status_lines - 1)) * style.ItemSpacing.y;
  // Separator, the padded slot of the run button or progress bar (with the
  // counts and the stop button under the bar), the status.
  return 1 + style.ItemSpacing.y + pad + ImGui::GetFrameHeight() + style.ItemSpacing.y + count_height +
         stop_height + pad + status_height;
}

void Panel::DrawRunArea(float bottom) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x * 0.5f;
  const float width = ImGui::GetContentRegionAvail().x;

  std::string sent, received;
  std::vector<std::string_view> count_lines;
  if (busy_ && progress_) {
    sent = SentText(*progress_);
    received = ReceivedText(*progress_);
    for (const std::string* text : {&sent, &received}) {
      for (std::string_view line : WrapLines(*text, width - 2 * pad)) count_lines.push_back(line);
    }
  }
  // The busy look keeps room for the counts from the start, so that the run
  // area stays put when the first counts arrive.
  const int reserved = busy_ ? std::max(kCountLines, static_cast<int>(count_lines.size())) : 0;
  ImGui::PushFont(fonts_.italic);
  const std::vector<std::string_view> status_lines = WrapLines(status_, width);
  ImGui::PopFont();

  const float height = RunAreaHeight(busy_, reserved, static_cast<int>(status_lines.size()));
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - height));
  ImGui::Separator();

  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + pad, ImGui::GetCursorPosY() + pad));
  const ImVec2 slot(width - 2 * pad, ImGui::GetFrameHeight());
  if (busy_) {
    const float left = ImGui::GetCursorPosX();
    EndlessProgressBar(slot, ImGui::GetTime());
    Record(Widget::kProgressBar);
    const float counts_top = ImGui::GetCursorPosY();
    if (!count_lines.empty()) {
      ImGui::SetCursorPosX(left);
      CentredLines(count_lines, slot.x, true);
      Record(Widget::kProgressCounts);
    }
    ImGui::SetCursorPosY(counts_top + static_cast<float>(reserved) * ImGui::GetTextLineHeightWithSpacing());
    const std::string stop = IconText(kIconStop, "Остановить");
    ImGui::SetCursorPosX(left + std::max(0.0f, (slot.x - ButtonWidth(stop)) * 0.5f));
    ImGui::BeginDisabled(stop_requested_);
    if (ImGui::Button(stop.c_str())) StopTrace();
    Record(Widget::kStopButton);
    ImGui::EndDisabled();
  } else {
    ImGui::BeginDisabled(choosing_file_);
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimary);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kPrimaryActive);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    if (ImGui::Button(IconText(kIconConfirm, "Запустить трассировку").c_str(), slot)) startTrace();
    Record(Widget::kRunButton);
    ImGui::PopStyleColor(4);
    ImGui::EndDisabled();
  }
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);

  ImGui::PushFont(fonts_.italic);
  CentredLines(status_lines, ImGui::GetContentRegionAvail().x, false);
  Record(Widget::kStatusLabel);
  ImGui::PopFont();
}

void Panel::UpdateMinimumSize(float form_bottom) {
  // Measured on what this frame drew, so that it follows the fonts and sizes.
  const auto token = places_[static_cast<std::size_t>(Widget::kTokenField)];
  if (!token) return;
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x * 0.5f;
  const float field_left = token->min.x - ImGui::GetWindowPos().x;
  const float buttons = std::max(ButtonWidth(IconText(kIconSave, "Сохранить")), ButtonWidth(IconText(kIconFile, "Открыть")));
  const float form = field_left + kNarrowestField * scale_ + style.ItemSpacing.x + buttons + style.WindowPadding.x;
  const float run = std::max(ButtonWidth(IconText(kIconConfirm, "Запустить трассировку")),
                             ButtonWidth(IconText(kIconStop, "Остановить"))) +
                    2 * pad + 2 * style.WindowPadding.x;
  // Counts of a billion numbers still take one line each.
  const tracers::TraceCounts large{1'000'000'000, 1'000'000'000, 0, 1'000'000'000};
  const float counts = std::max(ImGui::CalcTextSize(SentText(large).c_str()).x,
                                ImGui::CalcTextSize(ReceivedText(large).c_str()).x) +
                       2 * pad + 2 * style.WindowPadding.x;
  const float width = std::ceil(std::max({form, run, counts}));
  // The busy look, with its counts and stop button, is the taller one.
  const float height = std::ceil(form_bottom + style.ItemSpacing.y + RunAreaHeight(true, kCountLines, kStatusLines) +
                                 style.WindowPadding.y);
  minimum_size_ = ImVec2(width, height);
}

bool Panel::WantsFrames() const { return busy_ || (!dialogs_.empty() && !wrapped_.complete); }

void Panel::DrawDialog() {
  if (dialogs_.empty()) return;
  const Dialog& dialog = dialogs_.front();
  const std::string id = dialog.title + "###dialog" + std::to_string(dialog_serial_);
  if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, kFlags)) return;

  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(120.0f * scale_, std::min(420.0f * scale_, viewport->WorkSize.x * 0.8f));
  // The message is broken into lines once per dialog (again only when the
  // line width changes), a slice per frame.
  if (wrapped_.serial != dialog_serial_ || wrapped_.width != wrap) {
    wrapped_ = WrappedMessage{};
    wrapped_.serial = dialog_serial_;
    wrapped_.width = wrap;
  }
  if (!wrapped_.complete) {
    wrapped_.wrapped = WrapText(dialog.message, wrapped_.wrapped, kWrapBytesPerFrame, wrap, wrapped_.lines,
                                wrapped_.at_line_start, &wrapped_.widest);
    wrapped_.complete = wrapped_.wrapped == dialog.message.size();
  }

  const char* ok = "OK";
  const float ok_width = std::max(ButtonWidth(ok), 80.0f * scale_);
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  // The message scrolls when it does not fit: the dialog, its icon and its
  // button stay on screen.
  const float others = 2 * style.WindowPadding.y + ImGui::GetFrameHeightWithSpacing() +  // title bar
                       ImGui::GetFrameHeightWithSpacing() * 2 +                        // icon, OK
                       style.ItemSpacing.y * 2;
  const float most = std::max(3 * line_height, std::min(20 * line_height, viewport->WorkSize.y * 0.9f - others));
  const float full = static_cast<float>(wrapped_.lines.size()) * line_height;
  const bool scrolls = full > most || !wrapped_.complete;
  const float region_height = scrolls ? most : full;
  float width = std::max({ok_width, 200.0f * scale_, wrapped_.widest});
  const float region_width = width + (scrolls ? style.ScrollbarSize : 0);
  width = region_width;
  const float left = ImGui::GetCursorPosX();
  ImGui::Dummy(ImVec2(width, 0));  // auto-resize measures items, not centring offsets
  auto centre_next = [left, width](float item_width) { ImGui::SetCursorPosX(left + (width - item_width) * 0.5f); };

  const bool is_error = dialog.kind == Dialog::Kind::kError;
  ImGui::PushFont(fonts_.bold);
  centre_next(ImGui::CalcTextSize(is_error ? kIconError : kIconInformation).x);
  ImGui::TextColored(is_error ? kErrorColour : style.Colors[ImGuiCol_PlotHistogram], "%s",
                     is_error ? kIconError : kIconInformation);
  ImGui::PopFont();

  ImGui::SetCursorPosX(left);
  ImGui::BeginChild("message", ImVec2(region_width, region_height), false,
                    scrolls ? ImGuiWindowFlags_AlwaysVerticalScrollbar : ImGuiWindowFlags_NoScrollbar);
  const float text_width = ImGui::GetContentRegionAvail().x;
  // Only the lines in view are laid out and drawn.
  ImGuiListClipper clipper;
  clipper.Begin(static_cast<int>(wrapped_.lines.size()), line_height);
  while (clipper.Step()) {
    for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
      std::string_view line = wrapped_.lines[static_cast<std::size_t>(i)];
      const float line_width = ImGui::CalcTextSize(line.data(), line.data() + line.size()).x;
      ImGui::SetCursorPosX(std::max(0.0f, (text_width - line_width) * 0.5f));
      ImGui::TextUnformatted(line.data(), line.data() + line.size());
    }
  }
  clipper.End();
  ImGui::EndChild();
  Record(Widget::kDialogMessage);

  ImGui::Spacing();
  centre_next(ok_width);
  bool close = ImGui::Button(ok, ImVec2(ok_width, 0));
  Record(Widget::kDialogOk);
  close = close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  if (close) {
    ImGui::CloseCurrentPopup();
    dialogs_.pop_front();
    ++dialog_serial_;
    wrapped_ = WrappedMessage{};
  }
  ImGui::EndPopup();
}

void Panel::setBusy(bool busy) {
  // The widgets follow busy_ from the next frame on: the run slot shows the
  // button or the bar, and the form controls are drawn disabled.
  busy_ = busy;
  stop_requested_ = false;
  progress_.reset();
  if (busy) status_ = "Выполняется обработка...";
  if (dependencies_.taskbar != nullptr) {
    if (busy) {
      dependencies_.taskbar->ShowIndeterminate();
    } else {
      dependencies_.taskbar->Clear();
    }
  }
}

void Panel::SetProgress(const tracers::TraceCounts& counts) {
  if (!busy_) return;  // a late sample after the job ended
  progress_ = counts;
  if (dependencies_.taskbar == nullptr) return;
  if (counts.records > 0 && counts.numbers_total > 0) {
    dependencies_.taskbar->ShowValue(std::min(counts.records, counts.numbers_total), counts.numbers_total);
  } else {
    dependencies_.taskbar->ShowIndeterminate();
  }
}

void Panel::saveToken() {
  if (token_.empty()) return ShowError("Введите токен");
  if (auto stored = dependencies_.store_token(token_); stored.IsError()) {
    return ShowError("Ошибка сохранения токена: " + stored.GetError().Text());
  }
  ShowInformation("Успех", "Токен сохранен");
}

void Panel::chooseInputFile() {
  if (choosing_file_) return dependencies_.file_dialog->BringForward();  // one chooser at a time
  choosing_file_ = true;
  dependencies_.file_dialog->Open([this](ErrorOr<std::optional<std::string>> chosen) {
    choosing_file_ = false;
    AcceptInputFile(std::move(chosen));
  });
}

void Panel::AcceptInputFile(ErrorOr<std::optional<std::string>> chosen) {
  if (busy_) return;  // the form is not the user's to change now
  if (chosen.IsError()) return ShowError(chosen.GetError().Text());
  if (!chosen.Value()) return;  // cancelled
  input_path_ = WithForwardSlashes(std::move(*chosen.Value()));
}

void Panel::DropFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || busy_ || choosing_file_ || !dialogs_.empty()) return;
  auto checked = CheckInputFile(paths.front());
  if (!checked.IsError() && !checked.Value()) return;  // a folder
  AcceptInputFile(std::move(checked));
}

void Panel::Rescale(Fonts fonts, float scale) {
  fonts_ = fonts;
  scale_ = scale;
  wrapped_ = WrappedMessage{};  // its line widths were measured in the old fonts
}

void Panel::startTrace() {
  if (auto refused = CheckTraceForm(input_path_, output_name_, Command())) return ShowError(std::move(*refused));
  TraceJobParams params{input_path_, Command(), output_name_};
  setBusy(true);
  dependencies_.launch_job(std::move(params));
}

void Panel::StopTrace() {
  if (!busy_ || stop_requested_) return;
  stop_requested_ = true;
  if (dependencies_.stop_job) dependencies_.stop_job();
}

void Panel::SetStatus(std::string text) { status_ = std::move(text); }

void Panel::ShowError(std::string message) {
  dialogs_.push_back({Dialog::Kind::kError, "Error", std::move(message)});
}

void Panel::ShowInformation(std::string title, std::string message) {
  dialogs_.push_back({Dialog::Kind::kInformation, std::move(title), std::move(message)});
}

}  // namespace varnholt::gui
