#pragma once
#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

// Stands in for exec(): each modal window, when it would be shown, goes to the next
// scripted step, which drives it and returns its result. Steps may open sub-windows,
// which arrive here in turn. A window with no step left fails the running test.
class ModalDriver {
public:
    using Step = std::function<int(QDialog *)>;
    ModalDriver();
    ~ModalDriver();

    void then(Step step) { m_steps << std::move(step); }
    // A step for a window of class T (checked), handed over typed.
    template <class T> void then(std::function<int(T *)> step)
    {
        m_steps << [step](QDialog *d) {
            T *w = qobject_cast<T *>(d);
            if (!w)
                return reject(d, T::staticMetaObject.className());
            return step(w);
        };
    }
    QStringList shown() const { return m_shown; } // object names, in order
    int pending() const { return int(m_steps.size()); }

private:
    static int reject(QDialog *d, const char *expected);
    QList<Step> m_steps;
    QStringList m_shown;
};
