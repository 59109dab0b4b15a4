#pragma once

#include <QMetaObject>

#include <tuple>
#include <type_traits>
#include <utility>

// A queued call that the compiler checks: `slot` runs on `object` in the
// object's thread once its event loop gets to it, with copies of `args` taken
// now, and not at all when the object is gone by then. The slot is named by a
// member pointer, so a renamed slot or a wrong argument fails to compile
// instead of failing at run time, as a call by name would.
//   queued(m_ping, &PingThread::toUpdate, game);
template <typename Object, typename Result, typename Class, typename... Parameters, typename... Arguments>
bool queued(Object *object, Result (Class::*slot)(Parameters...), Arguments &&...args)
{
    static_assert(std::is_base_of<Class, Object>::value, "the slot is a member of the object's class");
    static_assert(sizeof...(Parameters) == sizeof...(Arguments), "one argument for each of the slot's parameters");
    return QMetaObject::invokeMethod(
        object,
        [object, slot, values = std::tuple<std::decay_t<Parameters>...>(std::forward<Arguments>(args)...)] {
            std::apply([object, slot](const auto &...each) { (object->*slot)(each...); }, values);
        },
        Qt::QueuedConnection);
}
