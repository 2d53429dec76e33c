// System colour and style changes reach the controls: a change of Qt's application palette (the
// system colours are read from it) or style becomes WM_SYSCOLORCHANGE / CM_STYLECHANGED for every
// form, which pass them on to their controls, so that caches of drawn colours are rebuilt.

#include "platform/ui/Forms.h"
#include "platform/ui/WindowBridge.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace {

void SendToForms(UINT Msg) {
    if (!Screen) return;
    std::vector<TCustomForm*> forms;
    for (int i = 0; i < Screen->CustomFormCount(); ++i)
        forms.push_back(Screen->CustomForms(i));
    for (TCustomForm* f : forms)
        GuardedCall([f, Msg] { f->Perform(Msg, 0, 0); });
}

class TSystemChangeWatch : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override {
        GuardedCall([o, e] { Changed(o, e); });
        return false;
    }

private:
    static void Changed(QObject* o, QEvent* e) {
        switch (e->type()) {
        case QEvent::ApplicationPaletteChange:
            // Sent to the application and then to every widget: once is enough.
            if (o == QCoreApplication::instance()) SendToForms(WM_SYSCOLORCHANGE);
            break;
        case QEvent::StyleChange:
            // Every polished widget hears of a new application style; the forms pass it on.
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isWindow())
                if (HWND h = HandleOfWidget(w))
                    if (auto* f = dynamic_cast<TCustomForm*>(FindControl(h)))
                        f->Perform(CM_STYLECHANGED, 0, 0);
            break;
        default:
            break;
        }
    }
};

TSystemChangeWatch* gWatch = nullptr;

} // namespace

void EnsureSystemChangeWatch() {
    if (gWatch || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    gWatch = new TSystemChangeWatch;
    gWatch->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(gWatch);
}
