#pragma once
// A widget's property by name, answered as QObject::property answers it.
// The theme reads a few names of its own (a role, an ink, what its style
// set) on every widget it polishes, paints or shows; QObject::property
// first walks every declared property of the object's classes up to
// QObject, comparing names, before it looks at the object's own dynamic
// properties. A name no class of the object declares is answered here from
// the dynamic properties alone; whether a class declares it is worked out
// once a class.
//
// `name` must outlive the program (a string literal or a constant): it is
// kept, by address, as part of what is remembered of each class.
#include <QObject>
#include <QVariant>

namespace qrd::theme {

QVariant ownProperty(const QObject* object, const char* name);

}  // namespace qrd::theme
