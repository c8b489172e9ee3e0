#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <variant>

// A failure of the audio libraries as a value: what was being done and the library's reason.
struct AudioError {
    QString context;
    QString reason;

    QString toString() const { return context + QStringLiteral(": ") + reason; }
};

// Success, or the error that prevented it: `if (!status)` reads "if it failed".
class AudioStatus {
public:
    AudioStatus() = default;
    AudioStatus(AudioError error) : error_(std::move(error)) {}

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }
    const AudioError& error() const { return *error_; }

private:
    std::optional<AudioError> error_;
};

// A value or the error that prevented it.
template <typename T> class AudioResult {
public:
    AudioResult(T value) : state_(std::move(value)) {}
    AudioResult(AudioError error) : state_(std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() { return std::get<0>(state_); }
    T take() { return std::move(std::get<0>(state_)); }
    const AudioError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, AudioError> state_;
};
