#pragma once

#include "foundation/geometry/Matrix3D.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

namespace api::display {

// The class object of Matrix3D: its instances are Matrix3DObjects.
class Matrix3DClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);
};

// The native half of Matrix3D: sixteen floats in the order of rawData (column-major).
class Matrix3DObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    foundation::MATRIX3D& matrix() { return m_matrix; }

private:
    foundation::MATRIX3D m_matrix { { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 } };
};

} // namespace api::display
