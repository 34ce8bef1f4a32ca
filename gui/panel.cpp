#include "gui/panel.h"

#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "gui/endless_progress.h"
#include "gui/file_dialog.h"

namespace varnholt::gui {
namespace {

constexpr const char* kCommands[] = {"phones"};
constexpr int kCommandCount = 1;

const ImVec4 kPrimary(0.13f, 0.44f, 0.86f, 1.0f);
const ImVec4 kPrimaryHovered(0.20f, 0.52f, 0.95f, 1.0f);
const ImVec4 kPrimaryActive(0.09f, 0.35f, 0.72f, 1.0f);
const ImVec4 kErrorColour(0.84f, 0.19f, 0.19f, 1.0f);

std::string iconText(const char* icon, const char* text) { return std::string(icon) + "  " + text; }

float buttonWidth(const std::string& label) {
  return ImGui::CalcTextSize(label.c_str(), nullptr, true).x + ImGui::GetStyle().FramePadding.x * 2;
}

void centredText(const char* text) {
  float width = ImGui::CalcTextSize(text).x;
  ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetWindowWidth() - width) * 0.5f));
  ImGui::TextUnformatted(text);
}

// Breaks a message into lines no wider than width: at its own line feeds and,
// within a line, between words.
std::vector<std::string_view> wrapLines(std::string_view message, float width) {
  std::vector<std::string_view> lines;
  ImFont* font = ImGui::GetFont();
  float size = ImGui::GetFontSize();
  std::size_t start = 0;
  for (;;) {
    std::size_t end = message.find('\n', start);
    std::string_view paragraph = message.substr(start, end == std::string_view::npos ? end : end - start);
    const char* p = paragraph.data();
    const char* stop = p + paragraph.size();
    if (p == stop) lines.emplace_back();
    while (p < stop) {
      const char* cut = font->CalcWordWrapPositionA(size / font->FontSize, p, stop, width);
      if (cut == p) cut = std::min(stop, p + 1);  // a glyph wider than the line: take it anyway
      std::string_view line(p, static_cast<std::size_t>(cut - p));
      while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
      lines.push_back(line);
      p = cut;
      while (p < stop && *p == ' ') ++p;  // the blank at the break goes with it
    }
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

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

void Panel::record(Widget widget) {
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
  centredText("Настройки задачи");
  record(Widget::kHeading);
  ImGui::PopFont();
  ImGui::Separator();
  drawForm();
  drawRunArea(ImGui::GetWindowHeight() - ImGui::GetStyle().WindowPadding.y);
  ImGui::End();

  drawDialog();
}

void Panel::drawForm() {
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
  auto fieldWidth = [&style](const std::string& button) {
    return std::max(1.0f, ImGui::GetContentRegionAvail().x - buttonWidth(button) - style.ItemSpacing.x);
  };

  const std::string save = iconText(kIconSave, "Сохранить");
  const std::string open = iconText(kIconFile, "Открыть");

  label("Токен API:");
  ImGui::BeginDisabled(busy_);
  ImGui::SetNextItemWidth(fieldWidth(save));
  ImGui::InputTextWithHint("##token", "Токен для Varnholt API...", &token_, ImGuiInputTextFlags_Password);
  record(Widget::kTokenField);
  ImGui::SameLine();
  if (ImGui::Button(save.c_str())) saveToken();
  record(Widget::kSaveButton);
  ImGui::EndDisabled();

  label("Входной файл:");
  ImGui::SetNextItemWidth(fieldWidth(open));
  ImGui::BeginDisabled(true);  // only the file-open dialog sets the path
  ImGui::InputTextWithHint("##input", "Путь к файлу...", &inputPath_, ImGuiInputTextFlags_ReadOnly);
  record(Widget::kInputPathField);
  ImGui::EndDisabled();
  ImGui::SameLine();
  ImGui::BeginDisabled(busy_);
  if (ImGui::Button(open.c_str())) chooseInputFile();
  record(Widget::kOpenButton);
  ImGui::EndDisabled();

  label("Выходной (.csv):");
  ImGui::BeginDisabled(busy_);
  ImGui::SetNextItemWidth(-FLT_MIN);
  ImGui::InputTextWithHint("##output", "Например: result.csv", &outputName_);
  record(Widget::kOutputNameField);
  ImGui::EndDisabled();

  label("Команда:");
  ImGui::BeginDisabled(busy_);
  ImGui::SetNextItemWidth(-FLT_MIN);
  const std::string preview = command_ >= 0 ? kCommands[command_] : "(Select one)";
  if (ImGui::BeginCombo("##command", preview.c_str())) {
    for (int i = 0; i < kCommandCount; ++i) {
      // Picking an option is all a change does; the job reads the selection when it starts.
      if (ImGui::Selectable(kCommands[i], i == command_)) command_ = i;
    }
    ImGui::EndCombo();
  }
  record(Widget::kCommandSelect);
  ImGui::EndDisabled();

  ImGui::EndTable();
}

void Panel::drawRunArea(float bottom) {
  const ImGuiStyle& style = ImGui::GetStyle();
  const float pad = style.WindowPadding.x * 0.5f;
  ImGui::PushFont(fonts_.italic);
  const float statusHeight = ImGui::GetTextLineHeight();
  ImGui::PopFont();
  // Separator, the padded slot of the run button or progress bar, the status.
  const float height = 1 + style.ItemSpacing.y + pad + ImGui::GetFrameHeight() + pad + style.ItemSpacing.y +
                       statusHeight;
  ImGui::SetCursorPosY(std::max(ImGui::GetCursorPosY(), bottom - height));
  ImGui::Separator();

  ImGui::SetCursorPos(ImVec2(ImGui::GetCursorPosX() + pad, ImGui::GetCursorPosY() + pad));
  const ImVec2 slot(ImGui::GetContentRegionAvail().x - pad, ImGui::GetFrameHeight());
  if (busy_) {
    EndlessProgressBar(slot, ImGui::GetTime());
    record(Widget::kProgressBar);
  } else {
    ImGui::PushStyleColor(ImGuiCol_Button, kPrimary);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, kPrimaryHovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, kPrimaryActive);
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1, 1, 1, 1));
    if (ImGui::Button(iconText(kIconConfirm, "Запустить трассировку").c_str(), slot)) startTrace();
    record(Widget::kRunButton);
    ImGui::PopStyleColor(4);
  }
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + pad);

  ImGui::PushFont(fonts_.italic);
  centredText(status_.c_str());
  record(Widget::kStatusLabel);
  ImGui::PopFont();
}

void Panel::drawDialog() {
  if (dialogs_.empty()) return;
  const Dialog& dialog = dialogs_.front();
  const std::string id = dialog.title + "###dialog" + std::to_string(dialogSerial_);
  if (!ImGui::IsPopupOpen(id.c_str())) ImGui::OpenPopup(id.c_str());

  const ImGuiViewport* viewport = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings;
  if (!ImGui::BeginPopupModal(id.c_str(), nullptr, kFlags)) return;

  const ImGuiStyle& style = ImGui::GetStyle();
  const float wrap = std::max(120.0f * scale_, std::min(420.0f * scale_, viewport->WorkSize.x * 0.8f));
  const std::vector<std::string_view> lines = wrapLines(dialog.message, wrap);
  const char* ok = "OK";
  const float okWidth = std::max(buttonWidth(ok), 80.0f * scale_);
  float width = std::max(okWidth, 200.0f * scale_);
  for (std::string_view line : lines) {
    width = std::max(width, ImGui::CalcTextSize(line.data(), line.data() + line.size()).x);
  }
  const float left = ImGui::GetCursorPosX();
  ImGui::Dummy(ImVec2(width, 0));  // auto-resize measures items, not centring offsets
  auto centreNext = [left, width](float itemWidth) { ImGui::SetCursorPosX(left + (width - itemWidth) * 0.5f); };

  const bool isError = dialog.kind == Dialog::Kind::kError;
  ImGui::PushFont(fonts_.bold);
  centreNext(ImGui::CalcTextSize(isError ? kIconError : kIconInformation).x);
  ImGui::TextColored(isError ? kErrorColour : style.Colors[ImGuiCol_PlotHistogram], "%s",
                     isError ? kIconError : kIconInformation);
  ImGui::PopFont();
  for (std::string_view line : lines) {
    centreNext(ImGui::CalcTextSize(line.data(), line.data() + line.size()).x);
    ImGui::TextUnformatted(line.data(), line.data() + line.size());
  }
  ImGui::Spacing();
  centreNext(okWidth);
  bool close = ImGui::Button(ok, ImVec2(okWidth, 0));
  record(Widget::kDialogOk);
  close = close || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
          ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
  if (close) {
    ImGui::CloseCurrentPopup();
    dialogs_.pop_front();
    ++dialogSerial_;
  }
  ImGui::EndPopup();
}

void Panel::setBusy(bool busy) {
  // The widgets follow busy_ from the next frame on: the run slot shows the
  // button or the bar, and the form controls are drawn disabled.
  busy_ = busy;
  if (busy) status_ = "Выполняется обработка...";
}

void Panel::saveToken() {
  if (token_.empty()) return showError("Введите токен");
  if (auto stored = dependencies_.storeToken(token_); stored.IsError()) {
    return showError("Ошибка сохранения токена: " + stored.GetError().Text());
  }
  showInformation("Успех", "Токен сохранен");
}

void Panel::chooseInputFile() {
  if (choosingFile_) return;  // one chooser at a time
  choosingFile_ = true;
  dependencies_.fileDialog->Open([this](ErrorOr<std::optional<std::string>> chosen) {
    choosingFile_ = false;
    if (chosen.IsError()) return showError(chosen.GetError().Text());
    if (!chosen.Value()) return;  // cancelled
    std::string path = std::move(*chosen.Value());
    std::replace(path.begin(), path.end(), '\\', '/');
    inputPath_ = std::move(path);
  });
}

void Panel::startTrace() {
  if (auto refused = checkTraceForm(inputPath_, outputName_, Command())) return showError(std::move(*refused));
  TraceJobParams params{inputPath_, Command(), outputName_};
  setBusy(true);
  dependencies_.launchJob(std::move(params));
}

void Panel::setStatus(std::string text) { status_ = std::move(text); }

void Panel::setProgress(const tracers::TraceCounts& counts) { progress_ = counts; }

void Panel::showError(std::string message) {
  dialogs_.push_back({Dialog::Kind::kError, "Error", std::move(message)});
}

void Panel::showInformation(std::string title, std::string message) {
  dialogs_.push_back({Dialog::Kind::kInformation, std::move(title), std::move(message)});
}

}  // namespace varnholt::gui
