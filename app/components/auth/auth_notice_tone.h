#pragma once
// The tones of the sign-in screens' notice band.
namespace qrd {

enum class AuthNoticeTone { info, warning, error };

}  // namespace qrd
