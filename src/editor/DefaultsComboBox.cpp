/*
 * Keeps a Qt combo box and one stored preference in step. A user's pick travels from the box's
 * activated signal to chooseItemAtIndex, which stores the value and then sends the action;
 * reloadFromDefaults goes the other way and only reads. Items have to be added before a reload,
 * since it searches those present.
 */
#include "editor/DefaultsComboBox.h"

#include "kit/Preferences.h"

#include <QComboBox>

DefaultsComboBox::DefaultsComboBox(const Rect& frame, std::string_view defaultsKey)
    : Control(frame), key_(defaultsKey), comboBox_(new QComboBox(this))
{
    comboBox_->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
    // activated fires for a user's pick but not for setCurrentIndex, so reloadFromDefaults does
    // not write the preference back.
    QObject::connect(comboBox_, &QComboBox::activated, this, [this](int index) { chooseItemAtIndex(index); });
}

void DefaultsComboBox::addItem(const QString& title, const QString& value)
{
    comboBox_->addItem(title, value);
}

void DefaultsComboBox::reloadFromDefaults()
{
    const QString stored = Preferences::choice(key_);
    int index = 0;
    for (int i = 0; i < comboBox_->count(); ++i) {
        if (comboBox_->itemData(i).toString().compare(stored, Qt::CaseInsensitive) == 0) {
            index = i;
            break;
        }
    }
    comboBox_->setCurrentIndex(index);
}

void DefaultsComboBox::chooseItemAtIndex(int index)
{
    if (index < 0 || index >= comboBox_->count())
        return;
    comboBox_->setCurrentIndex(index);
    // Stored before the action goes out, so a handler that reads the key gets the new value.
    Preferences::setChoice(key_, comboBox_->itemData(index).toString());
    sendAction();
}

int DefaultsComboBox::indexOfSelectedItem() const
{
    return comboBox_->currentIndex();
}

void DefaultsComboBox::setFrame(const Rect& frame)
{
    Control::setFrame(frame);
    comboBox_->setGeometry(0, 0, int(frame.size.width), int(frame.size.height));
}
