// SPDX-License-Identifier: MIT
#pragma once
// The window's stored layout, as data: one row per control in creation order (back to
// front), and the display scaling that adapts it to the screen. No Qt here, so the
// arithmetic can be checked at any resolution without a screen.
#include <array>
#include <cstdint>
#include <string_view>

#include "stimulus/shape.h"

namespace baldwin {

// The platform class of a control: ControlKind::Label is a platform::Label.
enum class ControlKind { ImageControl, Label, EditBox, PushButton, CloseButton, SpinEdit, RadioGroup };

struct Rect {
  int left, top, width, height;
  bool operator==(const Rect&) const = default;
};

// 0xRRGGBB
using Rgb = std::uint32_t;
inline constexpr Rgb kRed = 0xFF0000, kBlue = 0x0000FF, kTeal = 0x008080, kBlack = 0x000000;

struct ControlLayout {
  std::string_view name;
  ControlKind kind;
  Rect rect;
  std::string_view text;  // UTF-8; for the spin edit its stored value
  int font_height;        // pixels (em); 0: the window font
  Rgb font_colour;        // only with a font of its own
  int tab_order;          // -1: not a tab stop
};

inline constexpr int kDesignDpi = 96;
inline constexpr int kDesignTextHeight = 19;  // the height of "0" in the window font
inline constexpr int kClientWidth = 1008;
inline constexpr int kClientHeight = 699;
inline constexpr int kFrameLeft = 4;
inline constexpr int kFrameTop = 12;

inline constexpr std::string_view kShapeGroupTitle = "誘導図形";
// The shape group's items, one per row of stimulus::kShapes, side by side.
constexpr Rect shape_item_rect(std::size_t index) { return {8 + 87 * static_cast<int>(index), 20, 87, 21}; }

// Every control, one row each in creation order (back to front): name, kind, rect,
// text, font height, font colour and tab order, as in ControlLayout. The list makes
// both kControls and the window's members (TForm1::Label1 is a platform::Label*), so a
// control is declared here alone and a misspelt name does not compile.
#define BALDWIN_WINDOW_CONTROLS(X) \
  X(Image1, ImageControl, {88, 56, 400, 400}, "", 0, 0, -1) \
  X(Label1, Label, {92, 652, 137, 19}, "テスト刺激の長さ", 0, 0, -1) \
  X(Label4, Label, {300, 652, 45, 19}, "pixels", 0, 0, -1) \
  X(Label18, Label, {24, 624, 203, 19}, "正方形の一辺、円の直径", 0, 0, -1) \
  X(Label19, Label, {300, 624, 45, 19}, "pixels", 0, 0, -1) \
  X(Image2, ImageControl, {512, 56, 400, 400}, "", 0, 0, -1) \
  X(Label5, Label, {360, 624, 167, 19}, "比較刺激の横の長さ", 0, 0, -1) \
  X(Label25, Label, {612, 624, 45, 19}, "pixels", 0, 0, -1) \
  X(Label26, Label, {248, 516, 84, 19}, "テスト刺激", 0, 0, -1) \
  X(Label27, Label, {660, 516, 76, 19}, "比較刺激", 0, 0, -1) \
  X(Label28, Label, {680, 624, 154, 19}, "保存先とファイル名", 0, 0, -1) \
  X(Label29, Label, {44, 580, 205, 19}, "比較刺激の長さの初期値", 0, 0, -1) \
  X(Label30, Label, {320, 580, 15, 19}, "と", 0, 0, -1) \
  X(Label31, Label, {400, 580, 45, 19}, "pixels", 0, 0, -1) \
  X(Label7, Label, {408, 660, 212, 24}, "矢印↑↓キーで調整", 24, kRed, -1) \
  X(Label32, Label, {680, 676, 251, 19}, "データの保存機能はありません", 19, kTeal, -1) \
  X(BitBtn1, CloseButton, {888, 628, 109, 37}, "閉じる(&C)", 0, 0, 0) \
  X(Button1, PushButton, {848, 580, 153, 41}, "次の試行", 27, kBlack, 1) \
  X(Edit1, EditBox, {236, 648, 57, 27}, "60", 19, kBlue, 2) \
  X(Edit10, EditBox, {236, 620, 57, 27}, "80", 19, kBlue, 3) \
  X(Button2, PushButton, {624, 340, 173, 41}, "比較刺激図形描画", 0, 0, 4) \
  X(SpinEdit1, SpinEdit, {532, 616, 73, 37}, "150", 27, kRed, 5) \
  X(Button3, PushButton, {680, 584, 157, 37}, "テスト刺激を保存", 0, 0, 6) \
  X(Edit3, EditBox, {680, 644, 201, 27}, "c:\\stimulus.bmp", 0, 0, 7) \
  X(Edit4, EditBox, {260, 576, 57, 27}, "30", 19, kBlue, 8) \
  X(Edit13, EditBox, {336, 576, 57, 27}, "150", 19, kBlue, 9) \
  X(RadioGroup1, RadioGroup, {472, 564, 185, 45}, "", 0, 0, 10)

#define BALDWIN_LAYOUT_ROW(name, kind, ...) ControlLayout{#name, ControlKind::kind, __VA_ARGS__},
inline constexpr std::array kControls = {BALDWIN_WINDOW_CONTROLS(BALDWIN_LAYOUT_ROW)};
#undef BALDWIN_LAYOUT_ROW

// value * h / 19, halves away from zero.
int scale_by_text_height(int value, int text_height);
// The window font's height on a screen of the given resolution (vertical pixels per inch).
int window_font_height(int dpi);
// Left and top and the right and bottom edges scaled; width and height follow.
Rect scale_rect(const Rect& rect, int text_height);

// The whole layout for a measured height of "0" in the window font (19 leaves it as
// stored). Heights of edit boxes and the spin edit are as stored here: the window
// sets them from their fonts once it has them.
struct WindowLayout {
  int client_width;
  int client_height;
  std::array<Rect, kControls.size()> rects;
  std::array<int, kControls.size()> font_heights;  // 0: the window font
  std::array<Rect, stimulus::kShapes.size()> shape_item_rects;
};
WindowLayout scaled_layout(int text_height);

}  // namespace baldwin
