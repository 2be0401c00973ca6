// SPDX-License-Identifier: Apache-2.0
// Helpers shared by the conversions.
#pragma once

#include <cfloat>
#include <cmath>
#include <exception>
#include <utility>

#include <Standard_ErrorHandler.hxx>
#include <Standard_Failure.hxx>

namespace varno::cad {

// Runs f so that a signal raised inside Open CASCADE (an access violation,
// a division by zero) comes back to this frame and leaves it as a
// Standard_Failure exception. Callers keep the objects they own above this
// frame, so that the exception unwinds them normally.
template <typename F>
auto withSignalsCaught(F&& f) -> decltype(f()) {
  OCC_CATCH_SIGNALS
  return std::forward<F>(f)();
}

// Runs f under withSignalsCaught and gives its result, or fallback when it
// breaks off with an exception or a signal.
template <typename F, typename T>
T guardedCall(F&& f, T fallback) {
  try {
    return withSignalsCaught(std::forward<F>(f));
  } catch (const Standard_Failure&) {
  } catch (const std::exception&) {
  }
  return fallback;
}

// A double coordinate as the model's float. Values beyond the float range
// become the largest float of their sign rather than an undefined
// conversion; NaN stays NaN.
inline float toFloat(double value) {
  if (value > static_cast<double>(FLT_MAX)) return FLT_MAX;
  if (value < -static_cast<double>(FLT_MAX)) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace varno::cad
