#pragma once
// Watches a window's paint events: which parts of it were painted since the spy was made.

#include "platform/ui/Types.h"

#include <QEvent>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QWidget>

struct PaintSpy : QObject {
    QRegion Painted;
    explicit PaintSpy(QWidget* W) { W->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* E) override {
        if (E->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(E)->region();
        return false;
    }
    bool Hit(const TRect& R) const { return Painted.intersects(QRect(R.Left, R.Top, R.Width(), R.Height())); }
};
