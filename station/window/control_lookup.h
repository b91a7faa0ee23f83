#pragma once
// The window's code finds its controls by the object names the layout gave
// them. A name that is missing, or a control of another kind, is a fault of
// the program itself: it stops at once with the name rather than running
// with a control that does nothing.
#include <QWidget>
#include <cstdio>
#include <cstdlib>

namespace station::window {

template <typename T>
T& Control(const QWidget& form, const char* name) {
    T* found = form.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) {
        std::fprintf(stderr, "QZMassProd: the window has no control \"%s\" of the expected kind\n",
                     name);
        std::abort();
    }
    return *found;
}

}  // namespace station::window
