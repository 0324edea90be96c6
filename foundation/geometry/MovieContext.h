#pragma once

namespace foundation {

// What the geometry code asks of the running movie: whether its content follows the
// version-8 rules, under which new matrices keep their coefficients as floats. The
// player's action context implements it (a movie's version, or that of one of its loading
// ancestors, decides).
class MovieContext {
public:
    virtual bool usesVersion8Rules() const = 0;

protected:
    ~MovieContext() = default;
};

} // namespace foundation
