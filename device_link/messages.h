#pragma once

namespace ringlatch {

// What the program tells the user about a store request and a port failure:
// the window shows these in its boxes, the command line prints them.
inline constexpr char kStoredMessage[] = "Podaci uspesno upisani u eprom uredjaja!";
inline constexpr char kNotStoredMessage[] = "Slanje podataka nije uspelo";
// The command line's line on standard error after kNotStoredMessage when the
// device sent nothing at all.
inline constexpr char kNoAnswerMessage[] = "Uredjaj nije odgovorio.";
// Followed by a line break and the reason.
inline constexpr char kPortErrorMessage[] = "Greska na portu COM1";
// The reason when the open port went away (an adapter pulled out), after the
// device's name: the error the system reports for it says nothing of that.
inline constexpr char kGoneReason[] = "uredjaj je iskljucen";

} // namespace ringlatch
