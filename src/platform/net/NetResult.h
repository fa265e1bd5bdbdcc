#pragma once

#include <QString>
#include <utility>
#include <variant>

namespace net {

// Why a network step did not give a usable answer. `Cancelled` is the caller's own cancel and
// is never worth an alert; every other kind comes with a message a user can read.
enum class ErrorKind {
    Cancelled,
    TimedOut,
    InsecureURL,      // not https (plain http only to this machine's loopback)
    InsecureRedirect, // https to http, or a signed request sent to another host
    TooManyRedirects,
    ReplyTooLarge,
    BodyUnreadable,   // a file part could not be read while sending
    Network,          // connection, TLS or protocol failure
    BadReply,         // the reply's content is not what was asked for (shape, type, size)
    SecretStore,      // the keyring refused or is not running
};

struct Error
{
    ErrorKind kind = ErrorKind::Network;
    QString message;

    bool isCancelled() const { return kind == ErrorKind::Cancelled; }
};

// A value or the error that stopped it.
template <class T>
class Result
{
public:
    Result(T value) : data_(std::move(value)) {}
    Result(Error error) : data_(std::move(error)) {}

    bool ok() const { return data_.index() == 0; }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return std::get<0>(data_); }
    T&& value() && { return std::get<0>(std::move(data_)); }
    const T* operator->() const { return &std::get<0>(data_); }
    const T& operator*() const { return std::get<0>(data_); }
    const Error& error() const { return std::get<1>(data_); }

private:
    std::variant<T, Error> data_;
};

} // namespace net
