/*
 * Builds interface elements as child objects set up from the arguments, and returns the new
 * component, or the bare object for a panel. Layer then rewrites the order of the elements found
 * under a root, replacing the orders given at creation. Cover sets no order of its own, so a panel
 * with a backdrop needs a Layer call once its parts are made.
 */
#include "platform/ui/UiKit.h"

#include <vector>

namespace tb::ui {

GameObject* Panel(Engine& e, GameObject* parent, const std::string& name, bool active) {
    GameObject* go = e.CreateObject(name, parent);
    // Set before SetActive, so the flag is already there for that first change.
    go->traceActivation = true;
    go->SetActive(active);
    return go;
}

Text* Label(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect, const std::string& text,
            float fontSize, int order) {
    GameObject* go = e.CreateObject(name, parent);
    go->traceActivation = true;
    auto* t = go->AddComponent<Text>();
    t->rect = rect;
    t->fontSize = fontSize;
    t->order = order;
    t->SetText(text);
    return t;
}

Image* Picture(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect, Color color, int order) {
    GameObject* go = e.CreateObject(name, parent);
    go->traceActivation = true;
    auto* i = go->AddComponent<Image>();
    i->rect = rect;
    i->color = color;
    i->order = order;
    return i;
}

Button* MakeButton(Engine& e, GameObject* parent, const std::string& name, const UiRect& rect,
                   const std::string& caption, std::function<void()> onClick, int order) {
    GameObject* go = e.CreateObject(name, parent);
    go->traceActivation = true;
    auto* b = go->AddComponent<Button>();
    b->rect = rect;
    b->order = order;
    b->onClick = std::move(onClick);
    // The caption is a child of the button and shares its rect; order + 1 matches the gap Layer
    // keeps.
    if (!caption.empty()) Label(e, go, name + "Text", rect, caption, 48, order + 1);
    return b;
}

void Layer(GameObject* root, int order) {
    std::vector<UiElement*> els;
    root->GetComponentsInChildren(els);
    for (auto* el : els) {
        // With order 10, texts get 11, buttons and plain pictures 10, and an image with
        // raycastTarget 9.
        auto* img = dynamic_cast<Image*>(el);
        // A backdrop lies just under its panel's contents, whenever it was made.
        el->order = order + (dynamic_cast<Text*>(el) ? 1 : 0) - (img && img->raycastTarget ? 1 : 0);
    }
}

Image* Cover(Engine& e, GameObject* panel, const std::string& name, Color color) {
    GameObject* go = e.CreateObject(name, panel);
    auto* img = go->AddComponent<Image>();
    // Wider and taller than any screen's canvas, so a landscape window is covered too.
    img->rect = {540, 960, 6000, 6000};
    img->color = color;
    // Layer also recognises a backdrop by this flag.
    img->raycastTarget = true;
    return img;
}

}  // namespace tb::ui
