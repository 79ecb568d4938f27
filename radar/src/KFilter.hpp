// SPDX-License-Identifier: MIT
#pragma once

// The K-weighting filter's arithmetic, shared by the radar and the standards meter: its two biquad
// sections and the one step every filter of both engines runs, on one channel (double) or on
// several side by side in vector lanes. Every lane does exactly the scalar arithmetic, in the same
// order, so a channel's result does not depend on which lanes or thread carried it.

#include <initializer_list>

namespace morvel::dsp {

/// One biquad section in transposed direct form II; a0 is normalised to 1. `C` is double (one set
/// of coefficients for every lane) or a vector type (a set per lane).
template <class C>
struct Biquad {
    C b0 = C{} + 1, b1{}, b2{}, a1{}, a2{};
};

/// A K-weighting filter's coefficients: the high shelf, then the high pass.
template <class C>
struct KFilter {
    Biquad<C> shelf;
    Biquad<C> highPass;
};

/// The coefficients as the designs compute them.
using KCoefficients = KFilter<double>;

/// A K-weighting filter's four memories, one channel's per lane of `T`.
template <class T>
struct KMemory {
    T shelf1{}, shelf2{}, pass1{}, pass2{};
};

/// Memories below this are set to zero at the end of every stretch a loop weighs. After a signal
/// stops, the memories decay into subnormal numbers and, through rounding, can stay there for good,
/// where many processors compute slowly. A memory this small changes no later result: it is
/// absorbed into any non-zero input's terms, and with silent input its squares underflow to zero.
inline constexpr double flushBelow = 1e-200;

/// Sets the memories that are smaller than `flushBelow` to zero.
inline void flushTinyMemories(KMemory<double>& m) noexcept {
    for (double* memory : {&m.shelf1, &m.shelf2, &m.pass1, &m.pass2}) {
        if (*memory<flushBelow&& * memory> - flushBelow) {
            *memory = 0;
        }
    }
}

/// The same coefficients in every lane of `V`.
template <class V>
[[nodiscard]] inline KFilter<V> broadcast(const KCoefficients& k) noexcept {
    const auto section = [](const Biquad<double>& s) {
        return Biquad<V>{V{} + s.b0, V{} + s.b1, V{} + s.b2, V{} + s.a1, V{} + s.a2};
    };
    return {section(k.shelf), section(k.highPass)};
}

/// Runs `x` through both sections, updating the memories; returns the weighted sample.
template <class T, class C>
[[gnu::always_inline]] inline T kFilterStep(const KFilter<C>& k, KMemory<T>& m, T x) noexcept {
    const T y = k.shelf.b0 * x + m.shelf1;
    m.shelf1 = k.shelf.b1 * x - k.shelf.a1 * y + m.shelf2;
    m.shelf2 = k.shelf.b2 * x - k.shelf.a2 * y;
    const T v = k.highPass.b0 * y + m.pass1;
    m.pass1 = k.highPass.b1 * y - k.highPass.a1 * v + m.pass2;
    m.pass2 = k.highPass.b2 * y - k.highPass.a2 * v;
    return v;
}

}  // namespace morvel::dsp
