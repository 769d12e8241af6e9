#pragma once

#include <QFrame>

// The plain panel the forms are built from: a surface with two bevels (an outer and an inner
// one, each raised, lowered or none) and a caption of its own, drawn on the panel beneath its
// children, so the caption never takes a click meant for a control placed over it.
class TPanel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(Bevel BevelOuter READ BevelOuter WRITE setBevelOuter)
    Q_PROPERTY(Bevel BevelInner READ BevelInner WRITE setBevelInner)
    Q_PROPERTY(int BevelWidth READ BevelWidth WRITE setBevelWidth)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)

public:
    enum Bevel { bvNone, bvLowered, bvRaised };
    Q_ENUM(Bevel)

    explicit TPanel(QWidget* owner = nullptr);

    Bevel BevelOuter() const { return m_outer; }
    Bevel BevelInner() const { return m_inner; }
    int BevelWidth() const { return m_width; }
    const QString& Caption() const { return m_caption; }
    Qt::Alignment Alignment() const { return m_alignment; }

    void setBevelOuter(Bevel bevel);
    void setBevelInner(Bevel bevel);
    void setBevelWidth(int width);
    void setCaption(const QString& caption);
    void setAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void bevelsChanged();

    Bevel m_outer = bvRaised;
    Bevel m_inner = bvNone;
    int m_width = 1;
    QString m_caption;
    Qt::Alignment m_alignment = Qt::AlignCenter;
};
