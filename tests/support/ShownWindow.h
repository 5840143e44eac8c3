// A window that a test needs on the screen: geometry, mouse and keyboard only work on a shown,
// exposed window.
#pragma once

#include <QtTest>
#include <utility>

// A TWindow created with Args, shown, and exposed by the platform before the test goes on; a
// window that does not get exposed fails the test. Use it like the window itself.
template <typename TWindow>
class TShownWindow : public TWindow {
 public:
  template <typename... TArgs>
  explicit TShownWindow(TArgs&&... Args) : TWindow(std::forward<TArgs>(Args)...) {
    this->show();
    if (!QTest::qWaitForWindowExposed(this))
      QTest::qFail("the window was not exposed", __FILE__, __LINE__);
  }
};
