#include "gui/panel.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "gui/desktop/file_dialog.h"
#include "gui/desktop/input_file.h"
#include "gui/desktop/taskbar_progress.h"
#include "gui/widgets/endless_progress.h"
#include "gui/widgets/path_field.h"
#include "gui/widgets/progress_text.h"
#include "gui/widgets/wrap_text.h"

namespace varnholt::gui {
namespace {

constexpr const char* kCommands[] = {"phones"};
constexpr int kCommandCount = 1;

constexpr KeyboardFocus::Control Index(Widget widget) { return static_cast<KeyboardFocus::Control>(widget); }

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

// How narrow a field beside its button may get, before scaling.
constexpr float kNarrowestField = 140;
// How much of a dialog's message is looked through per frame for characters
// the fonts lack: ahead of the breaking into lines (1 MiB a frame), so that
// glyphs gained, which break the lines anew, come early.
constexpr std::size_t kScanBytesPerFrame = 2 << 20;
// The lines that the run area keeps for the counts and for the status.
constexpr int kCountLines = 2;
constexpr int kStatusLines = 2;
// How long the copy button says "Скопировано".
constexpr double kCopiedSeconds = 1.5;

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

Panel::Panel(PanelDependencies dependencies, PanelFonts& fonts, std::string token)
    : dependencies_(std::move(dependencies)),
      panel_fonts_(fonts),
      fonts_(fonts.Get()),
      scale_(fonts.Scale()),
      token_(std::move(token)) {}

std::string Panel::Command() const { return command_ >= 0 && command_ < kCommandCount ? kCommands[command_] : ""; }

void Panel::Record(Widget widget) {
  const ImGuiContext& context = *ImGui::GetCurrentContext();
  RecordItem(widget, context.LastItemData.Rect.Min, context.LastItemData.Rect.Max, context.LastItemData.ID,
             context.LastItemData.InFlags);
}

void Panel::RecordItem(Widget widget, ImVec2 min, ImVec2 max, ImGuiID id, int item_flags) {
  const auto index = static_cast<std::size_t>(widget);
  places_[index] = WidgetPlace{min, max, (item_flags & ImGuiItemFlags_Disabled) == 0,
                               KeyboardFocus::Shows(id, (item_flags & ImGuiItemFlags_Inputable) != 0)};
}

bool Panel::Pressed(Widget widget, bool clicked) {
  const bool pressed = focus_.Button(Index(widget), clicked);
  Record(widget);
  return pressed;
}

void Panel::Draw() {
  // What Tab visits: the form's controls in reading order, or a dialog's buttons.
  constexpr KeyboardFocus::Control kFormOrder[] = {Index(Widget::kTokenField),    Index(Widget::kSaveButton),
                                                   Index(Widget::kOpenButton),    Index(Widget::kOutputNameField),
                                                   Index(Widget::kCommandSelect), Index(Widget::kRunButton),
                                                   Index(Widget::kStopButton)};
  constexpr KeyboardFocus::Control kDialogOrder[] = {Index(Widget::kDialogOk), Index(Widget::kDialogCopy)};
  if (dialogs_.empty()) {
    focus_.BeginFrame(kFormOrder);
  } else {
    focus_.BeginFrame(kDialogOrder);
  }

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
  focus_.EndFrame();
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
  const bool token_entered =
      ImGui::InputTextWithHint("##token", "Токен для Varnholt API...", &token_,
                               ImGuiInputTextFlags_Password | ImGuiInputTextFlags_EnterReturnsTrue);
  const bool save_by_enter = focus_.Field(Index(Widget::kTokenField), token_entered);
  Record(Widget::kTokenField);
  if (save_by_enter) saveToken();
  ImGui::SameLine();
  if (Pressed(Widget::kSaveButton, ImGui::Button(save.c_str()))) saveToken();
  ImGui::EndDisabled();

  label("Входной файл:");
  ImGui::BeginDisabled(true);  // only the file-open dialog sets the path
  panel_fonts_.Need(fonts_.regular, input_path_);
  const bool path_hovered = PathField("##input", input_path_, "Путь к файлу...", field_width(open), input_path_shown_);
  Record(Widget::kInputPathField);
  ImGui::EndDisabled();
  if (path_hovered && !input_path_.empty()) {
    // The whole path, however long, broken to fit the window.
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(ImGui::GetMainViewport()->WorkSize.x * 0.8f);
    ImGui::TextUnformatted(input_path_.data(), input_path_.data() + input_path_.size());
    ImGui::PopTextWrapPos();
    const ImGuiWindow* tooltip = ImGui::GetCurrentWindow();
    RecordItem(Widget::kInputPathTooltip, tooltip->Pos,
               ImVec2(tooltip->Pos.x + tooltip->Size.x, tooltip->Pos.y + tooltip->Size.y), 0, 0);
    ImGui::EndTooltip();
  }
  ImGui::SameLine();
  ImGui::BeginDisabled(busy_);
  if (Pressed(Widget::kOpenButton, ImGui::Button(open.c_str()))) chooseInputFile();
  ImGui::EndDisabled();

  label("Выходной (.csv):");
  ImGui::BeginDisabled(inert);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool output_entered =
      ImGui::InputTextWithHint("##output", "Например: result.csv", &output_name_, ImGuiInputTextFlags_EnterReturnsTrue);
  panel_fonts_.Need(fonts_.regular, output_name_);
  // Enter here runs, as a form's default button.
  const bool run_by_enter = focus_.Field(Index(Widget::kOutputNameField), output_entered);
  Record(Widget::kOutputNameField);
  ImGui::EndDisabled();
  if (run_by_enter && !inert) startTrace();

  label("Команда:");
  ImGui::BeginDisabled(inert);
  ImGui::SetNextItemWidth(-FLT_MIN);
  // Measured before the list opens: an open list's items follow the select.
  const ImVec2 combo_min = ImGui::GetCursorScreenPos();
  const ImVec2 combo_max(combo_min.x + ImGui::CalcItemWidth(), combo_min.y + ImGui::GetFrameHeight());
  const ImGuiItemFlags combo_flags = ImGui::GetCurrentContext()->CurrentItemFlags;
  // Picking an option is all a change does; the job reads the selection when it starts.
  if (auto chosen = focus_.Select(Index(Widget::kCommandSelect), "##command", kCommands, command_, "(Select one)")) {
    command_ = *chosen;
  }
  RecordItem(Widget::kCommandSelect, combo_min, combo_max, focus_.IdOf(Index(Widget::kCommandSelect)), combo_flags);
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
  return 1 + style.ItemSpacing.y + pad + ImGui::GetFrameHeight() + style.ItemSpacing.y + count_height + stop_height +
         pad + status_height;
}

void Panel::DrawRunArea(float bottom) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x * 0.5f;
  const float width = ImGui::GetContentRegionAvail().x;

  std::vector<std::string_view> sent_lines, received_lines;
  std::optional<PhaseShare> share;  // nothing: the bar sweeps
  counts_shown_ = {};
  if (busy_ && progress_) {
    counts_shown_ = {SentText(*progress_), ReceivedText(*progress_, ImGui::GetTime() - busy_since_)};
    share = ShareOfPhase(*progress_);
    sent_lines = WrapLines(counts_shown_[0], width - 2 * pad);
    received_lines = WrapLines(counts_shown_[1], width - 2 * pad);
  }
  // The sending is done once the bar follows the records: its line steps back.
  const bool sent_all =
      progress_ && progress_->numbers_total > 0 && progress_->numbers_sent >= progress_->numbers_total;
  const int count_lines = static_cast<int>(sent_lines.size() + received_lines.size());
  // The busy look keeps room for the counts from the start, so that the run
  // area stays put when the first counts arrive.
  const int reserved = busy_ ? std::max(kCountLines, count_lines) : 0;
  // This frame's status lines point into a copy: the run button, drawn
  // before them, may set another status.
  const std::string status = status_;
  ImGui::PushFont(fonts_.italic);
  panel_fonts_.Need(fonts_.italic, status);
  const std::vector<std::string_view> status_lines = WrapLines(status, width);
  ImGui::PopFont();

  const float height = RunAreaHeight(busy_, reserved, static_cast<int>(status_lines.size()));
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - height));
  ImGui::Separator();

  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + pad, ImGui::GetCursorPosY() + pad));
  const ImVec2 slot(width - 2 * pad, ImGui::GetFrameHeight());
  if (busy_) {
    const float left = ImGui::GetCursorPosX();
    if (share) {
      ImGui::ProgressBar(share->Fraction(), slot, "");
    } else {
      EndlessProgressBar(slot, ImGui::GetTime());
    }
    Record(Widget::kProgressBar);
    const float counts_top = ImGui::GetCursorPosY();
    if (count_lines > 0) {
      ImGui::SetCursorPosX(left);
      ImGui::BeginGroup();
      ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(sent_all ? ImGuiCol_TextDisabled : ImGuiCol_Text));
      CentredLines(sent_lines, slot.x, true);
      ImGui::PopStyleColor();
      CentredLines(received_lines, slot.x, true);
      ImGui::EndGroup();
      Record(Widget::kProgressCounts);
    }
    ImGui::SetCursorPosY(counts_top + static_cast<float>(reserved) * ImGui::GetTextLineHeightWithSpacing());
    const std::string stop = IconText(kIconStop, "Остановить");
    ImGui::SetCursorPosX(left + std::max(0.0f, (slot.x - ButtonWidth(stop)) * 0.5f));
    ImGui::BeginDisabled(stop_requested_);
    // The stop button comes up where the run button was: the second click of
    // a double click on that is not one on this.
    const bool settling = ImGui::GetTime() - busy_since_ < ImGui::GetIO().MouseDoubleClickTime;
    const bool clicked = ImGui::Button(stop.c_str()) && !settling;
    if (Pressed(Widget::kStopButton, clicked)) StopTrace();
    ImGui::EndDisabled();
  } else {
    ImGui::BeginDisabled(choosing_file_);
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimary);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kPrimaryActive);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    if (Pressed(Widget::kRunButton, ImGui::Button(IconText(kIconConfirm, "Запустить трассировку").c_str(), slot))) {
      startTrace();
    }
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
  const float buttons =
      std::max(ButtonWidth(IconText(kIconSave, "Сохранить")), ButtonWidth(IconText(kIconFile, "Открыть")));
  const float form = field_left + kNarrowestField * scale_ + style.ItemSpacing.x + buttons + style.WindowPadding.x;
  const float run = std::max(ButtonWidth(IconText(kIconConfirm, "Запустить трассировку")),
                             ButtonWidth(IconText(kIconStop, "Остановить"))) +
                    2 * pad + 2 * style.WindowPadding.x;
  // Counts of a billion numbers still take one line each, a whole hour's.
  const tracers::TraceCounts large{1'000'000'000, 1'000'000'000, 0, 1'000'000'000};
  const float counts = std::max(ImGui::CalcTextSize(SentText(large).c_str()).x,
                                ImGui::CalcTextSize(ReceivedText(large, 3600).c_str()).x) +
                       2 * pad + 2 * style.WindowPadding.x;
  const float width = std::ceil(std::max({form, run, counts}));
  // The busy look, with its counts and stop button, is the taller one.
  const float height = std::ceil(form_bottom + style.ItemSpacing.y + RunAreaHeight(true, kCountLines, kStatusLines) +
                                 style.WindowPadding.y);
  minimum_size_ = ImVec2(width, height);
}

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
  // The characters of the title and, a slice per frame ahead of the lines,
  // of the message that the fonts lack are looked for between frames.
  panel_fonts_.Need(fonts_.regular, dialog.title);
  if (message_scanned_ < dialog.message.size()) {
    std::size_t end = std::min(dialog.message.size(), message_scanned_ + kScanBytesPerFrame);
    while (end < dialog.message.size() && (static_cast<unsigned char>(dialog.message[end]) & 0xC0) == 0x80) ++end;
    panel_fonts_.Need(fonts_.regular,
                      std::string_view(dialog.message).substr(message_scanned_, end - message_scanned_));
    message_scanned_ = end;
  }
  // A new dialog takes the keyboard: Space presses OK, Tab goes on to the copy button.
  if (ImGui::IsWindowAppearing()) focus_.Request(Index(Widget::kDialogOk));

  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(120.0f * scale_, std::min(420.0f * scale_, viewport->WorkSize.x * 0.8f));
  // The message is broken into lines once per dialog (again only when the
  // line width changes), a slice per frame.
  message_view_.Wrap(dialog.message, wrap);

  const char* ok = "OK";
  const float ok_width = std::max(ButtonWidth(ok), 80.0f * scale_);
  // For a moment after a copy the button says so; its id and width stay.
  const bool copied = ShowsCopied();
  const std::string copy =
      IconText(copied ? kIconConfirm : kIconCopy, copied ? "Скопировано" : "Копировать") + "###copy";
  const float copy_width =
      std::max(ButtonWidth(IconText(kIconCopy, "Копировать")), ButtonWidth(IconText(kIconConfirm, "Скопировано")));
  const float line_height = ImGui::GetTextLineHeightWithSpacing();
  // The message scrolls when it does not fit: the dialog, its icon and its
  // buttons stay on screen.
  const float others = 2 * style.WindowPadding.y + ImGui::GetFrameHeightWithSpacing() +  // title bar
                       ImGui::GetFrameHeightWithSpacing() * 2 +                          // icon, buttons
                       style.ItemSpacing.y * 2;
  const float most = std::max(3 * line_height, std::min(20 * line_height, viewport->WorkSize.y * 0.9f - others));
  const float full = static_cast<float>(message_view_.LineCount()) * line_height;
  const bool scrolls = full > most || !message_view_.Complete();
  const float region_height = scrolls ? most : full;
  // OK in the middle, the copy button at the right end of the same row.
  float width = std::max({ok_width + 2 * (copy_width + style.ItemSpacing.x), 200.0f * scale_, message_view_.Widest()});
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
  message_view_.Draw(dialog.message, ImVec2(region_width, region_height), scrolls);
  Record(Widget::kDialogMessage);

  ImGui::Spacing();
  centre_next(ok_width);
  const float buttons_top = ImGui::GetCursorPosY();
  bool close = Pressed(Widget::kDialogOk, ImGui::Button(ok, ImVec2(ok_width, 0)));
  ImGui::SetCursorPos(ImVec2(left + width - copy_width, buttons_top));
  bool copy_all = Pressed(Widget::kDialogCopy, ImGui::Button(copy.c_str(), ImVec2(copy_width, 0)));

  // The keys of a dialog: Enter (on neither button) and Escape close it,
  // Ctrl+A selects the whole message, Ctrl+C copies the selection or, with
  // nothing selected, the whole message.
  const ImGuiIO& io = ImGui::GetIO();
  if (focus_.TakeEnter()) close = true;
  close = close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_A), false)) message_view_.SelectAll(dialog.message);
  // A text longer than the clipboard can hand over is not copied, and the
  // button does not say that it was.
  auto copy_text = [this](std::string_view text) {
    if (text.size() > dependencies_.longest_copy) return;
    ImGui::SetClipboardText(std::string(text).c_str());
    copied_until_ = ImGui::GetTime() + kCopiedSeconds;
  };
  if (io.KeyCtrl && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_C), false)) {
    if (const std::string_view selected = message_view_.Selection(dialog.message); !selected.empty()) {
      copy_text(selected);
    } else {
      copy_all = true;
    }
  }
  if (copy_all) copy_text(dialog.message);
  OfferSelection(dialog.message);
  if (close) {
    ImGui::CloseCurrentPopup();
    dialogs_.pop_front();
    ++dialog_serial_;
    message_view_.Reset();
    message_scanned_ = 0;
    copied_until_ = 0;
    offered_ = {};
  }
  ImGui::EndPopup();
}

void Panel::OfferSelection(std::string_view message) {
  // Once the mouse has let go, as X11 programs do: a selection made becomes
  // what a middle click pastes.
  if (!dependencies_.set_primary_selection || message_view_.Selecting()) return;
  const std::string_view selected = message_view_.Selection(message);
  if (selected.empty() || (selected.data() == offered_.data() && selected.size() == offered_.size())) return;
  offered_ = selected;
  dependencies_.set_primary_selection(selected);
}

bool Panel::ShowsCopied() const { return !dialogs_.empty() && ImGui::GetTime() < copied_until_; }

bool Panel::WantsFrames() const {
  const bool sweeps = busy_ && !(progress_ && ShareOfPhase(*progress_));
  return sweeps || (!dialogs_.empty() && (!message_view_.Complete() || message_view_.Selecting() ||
                                          message_scanned_ < dialogs_.front().message.size()));
}

std::optional<double> Panel::WakeAt() const {
  std::optional<double> wake;
  if (busy_) {
    // The clock under the bar shows whole seconds since the job began.
    wake = busy_since_ + std::floor(ImGui::GetTime() - busy_since_) + 1;
  }
  if (ShowsCopied()) wake = std::min(wake.value_or(copied_until_), copied_until_);
  return wake;
}

void Panel::setBusy(bool busy) {
  // The widgets follow busy_ from the next frame on: the run slot shows the
  // button or the bar, and the form controls are drawn disabled.
  busy_ = busy;
  busy_since_ = ImGui::GetTime();
  stop_requested_ = false;
  progress_.reset();
  if (busy) SetStatus("Выполняется обработка...");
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
  if (const auto share = ShareOfPhase(counts)) {
    dependencies_.taskbar->ShowValue(share->done, share->total);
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
  dependencies_.file_dialog->Open(ChooserFolder(input_path_, last_folder_),
                                  [this](ErrorOr<std::optional<std::string>> chosen) {
                                    choosing_file_ = false;
                                    if (!chosen.IsError() && chosen.Value()) last_folder_ = FolderOf(*chosen.Value());
                                    AcceptInputFile(std::move(chosen));
                                  });
}

void Panel::AcceptInputFile(ErrorOr<std::optional<std::string>> chosen) {
  if (busy_) return;  // the form is not the user's to change now
  if (chosen.IsError()) return ShowError(chosen.GetError().Text());
  if (!chosen.Value()) return;  // cancelled
  input_path_ = WithForwardSlashes(std::move(*chosen.Value()));
  // The file has come: a hint about an earlier drop has had its say.
  if (status_under_hint_) status_ = *std::exchange(status_under_hint_, std::nullopt);
}

void Panel::DropFiles(const std::vector<std::string>& paths) {
  if (paths.empty() || busy_ || choosing_file_ || !dialogs_.empty()) return;
  if (paths.size() > 1) return ShowDropHint("Перетащите один файл");
  auto checked = CheckInputFile(paths.front());
  if (!checked.IsError() && !checked.Value()) return ShowDropHint("Перетащите файл, а не папку");
  AcceptInputFile(std::move(checked));
}

void Panel::ShowDropHint(std::string hint) {
  if (!status_under_hint_) status_under_hint_ = std::move(status_);
  status_ = std::move(hint);
}

void Panel::FontsChanged() {
  fonts_ = panel_fonts_.Get();
  scale_ = panel_fonts_.Scale();
  message_view_.Rewrap();  // its line widths were measured in the old fonts
}

void Panel::startTrace() {
  if (auto refused = CheckTraceForm(input_path_, output_name_, Command())) return ShowError(std::move(*refused));
  TraceJobParams params{input_path_, Command(), output_name_};
  setBusy(true);
  dependencies_.launch_job(std::move(params), *this);
}

void Panel::StopTrace() {
  if (!busy_ || stop_requested_) return;
  stop_requested_ = true;
  if (dependencies_.stop_job) dependencies_.stop_job();
}

void Panel::SetStatus(std::string text) {
  status_ = std::move(text);
  status_under_hint_.reset();
}

void Panel::ShowError(std::string message) { dialogs_.push_back({Dialog::Kind::kError, "Error", std::move(message)}); }

void Panel::ShowInformation(std::string title, std::string message) {
  dialogs_.push_back({Dialog::Kind::kInformation, std::move(title), std::move(message)});
}

}  // namespace varnholt::gui
