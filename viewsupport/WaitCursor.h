// The busy cursor for the length of a scope.
#pragma once

#include <QApplication>
#include <QCursor>

// Shows the wait cursor over the whole application until destroyed, on every path out of the
// scope, exceptions included.
class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};
