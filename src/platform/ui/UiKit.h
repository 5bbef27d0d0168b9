#pragma once
// The builders every screen's interface is made with: the menus and the match's panels, the house ads and the
// ad networks' own full-screen ads. One way to make a panel, a label, a picture, a button with its caption, a
// panel's full-screen backdrop, and the drawing layer of everything under a panel.
#include <functional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/render/Ui.h"

namespace tb::ui {

// An object whose activation goes to the trace: a panel, or a group of elements shown and hidden together.
GameObject* Panel(Engine& e, GameObject* parent, const std::string& name, bool active = true);
// A text; its activation goes to the trace too, as every text change does.
Text* Label(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect, const std::string& text,
            float fontSize = 56, int order = 0);
// A plain coloured picture (or one whose sprite the caller sets); its activation goes to the trace.
Image* Picture(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect, Color color, int order = 0);
// A button and, for a non-empty caption, its label (named after the button with "Text") just above it.
Button* MakeButton(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect,
                   const std::string& caption, std::function<void()> onClick, int order = 0);
// Every UI element under `root` at drawing layer `order` (texts just above their buttons and boxes).
void Layer(GameObject* root, int order);
// A panel's backdrop over the whole screen: it dims what lies under the panel and takes every press meant for
// it, so nothing under an open panel sees the pointer; `Layer` puts it under the panel's contents.
Image* Cover(Engine& e, GameObject* panel, const std::string& name, Color color = Color{0, 0, 0, 0.55f});

}  // namespace tb::ui
