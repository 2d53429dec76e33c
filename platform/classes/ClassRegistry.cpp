// The registry of classes that component streams create by name.

#include "platform/classes/Classes.h"
#include "platform/rtl/SysUtils.h"

#include <QHash>
#include <mutex>

namespace {
// Keeps one process-wide, mutex-guarded map from upper-cased class names to class information,
// which component streams use to find classes by name. RegisterClass enters the class and each
// ancestor up to TPersistent, and sets a factory only on the class itself. GetClass answers
// nullptr for an unknown name, while FindClass raises.
struct Registry {
    std::mutex Lock;
    QHash<QString, const TClassInfo*> ByName; // key: upper-case ASCII name
};
// A function-local static is built on first use, so static registrations in other units find it
// ready.
Registry& registry() {
    static Registry r;
    return r;
}
QString key(const String& name) {
    return UpperCase(name);
}
} // namespace

void RegisterClass(const TClassInfo& Class, TComponentFactory Factory) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    for (const TClassInfo* c = &Class; c; c = c->Parent) {
        const QString k = key(c->ClassName());
        auto it = r.ByName.find(k);
        if (it != r.ByName.end()) {
            // The same class info under its own name is accepted again; only a different class
            // clashes.
            if (it.value() != c)
                throw EFilerError(QStringLiteral("A class named %1 already exists").arg(c->ClassName()));
        } else {
            r.ByName.insert(k, c);
        }
        if (c == &Class && Factory) c->Factory = Factory;
        // Stops after TPersistent, so its ancestors never enter the registry.
        if (c == &TPersistent::StaticClassInfo()) break;
    }
}

void UnRegisterClass(const TClassInfo& Class) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    auto it = r.ByName.find(key(Class.ClassName()));
    // Removes only this class's own entry; ancestors entered along with it stay.
    if (it != r.ByName.end() && it.value() == &Class) r.ByName.erase(it);
}

TClass GetClass(const String& ClassName) {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.Lock);
    return r.ByName.value(key(ClassName), nullptr);
}

TClass FindClass(const String& ClassName) {
    TClass c = GetClass(ClassName);
    if (!c) throw EClassNotFound(QStringLiteral("Class %1 not found").arg(ClassName));
    return c;
}
