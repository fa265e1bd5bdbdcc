#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <string>
#include <utility>
#include <vector>

// Sets environment variables for the life of the object and puts back what was there before.
class ScopedEnvironment
{
public:
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    ~ScopedEnvironment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second.isNull())
                qunsetenv(it->first.c_str());
            else
                qputenv(it->first.c_str(), it->second);
        }
    }

    // A null `value` removes the variable.
    void set(const char* name, const QString& value)
    {
        saved_.emplace_back(name, qgetenv(name));
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }

private:
    std::vector<std::pair<std::string, QByteArray>> saved_;
};
