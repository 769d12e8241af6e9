/*
 * Exercises the custom controls: the striped wheel button, the rounded push button, the title bar
 * that drags what it sits in, and the bevelled panel. Their geometry is checked as plain numbers,
 * and their painting by rendering into images and reading pixels back against a palette of
 * distinct colours. Raw events sent straight to a widget test each control's own handling. mouseAt
 * imitates the window system's choice of receiver. The last test goes through the userinput
 * helpers, so that every published On... callback fires for input delivered to the window.
 */
#include "Ibutton.h"
#include "Panel.h"
#include "Titlebar.h"
#include "Wheelbutton.h"
#include "userinput.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <map>

namespace {

// Distinct colours for the palette roles the controls draw with.
QPalette testPalette() {
    // Each role gets a pure colour, so a pixel read back names the role that painted it; the
    // stripe table in StripesFollowThePhase uses the same values.
    QPalette p;
    p.setColor(QPalette::Active, QPalette::Dark, QColor(200, 0, 0));       // shadow
    p.setColor(QPalette::Active, QPalette::Button, QColor(0, 200, 0));     // face
    p.setColor(QPalette::Active, QPalette::Light, QColor(0, 0, 200));      // highlight
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(100, 100, 100)); // grey text
    p.setColor(QPalette::Active, QPalette::WindowText, QColor(0, 0, 0));
    return p;
}

void sendMouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button,
               Qt::MouseButtons buttons) {
    // sendEvent goes straight to the widget, with no hit testing, mouse grab or enter and leave
    // events, so the control's handlers see exactly this event.
    QMouseEvent event(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &event);
}

void sendWheel(QWidget* w, int delta, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    // The local point is fixed at (5, 5) and only a vertical angle delta is given; phase lets a
    // test send the begin and end events of a touchpad scroll.
    QWheelEvent event(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, phase, false);
    QCoreApplication::sendEvent(w, &event);
}

TEST(WheelButton, BandBoundariesOfTheWorkedExample) {
    // bandBoundaries(h) returns 21 row boundaries of 20 bands, from h down to 0. For h = 100 the
    // bands are 1, 2, 3 ... rows thick at one end, 7 or 8 in the middle, narrowing again to 2, and
    // the last band is empty (0 to 0).
    const std::array<int, 21> expected = {100, 99, 97, 94, 90, 85, 79, 72, 65, 57, 50,
                                          42,  34, 27, 20, 14, 9,  5,  2,  0,  0};
    EXPECT_EQ(TWheelButton::bandBoundaries(100), expected);
    // A zero height puts every boundary at 0.
    const auto zero = TWheelButton::bandBoundaries(0);
    EXPECT_TRUE(std::all_of(zero.begin(), zero.end(), [](int y) { return y == 0; }));
}

TEST(WheelButton, StripesFollowThePhase) {
    TWheelButton wheel;
    wheel.setPalette(testPalette());
    const QColor table[] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 200, 0),
                            QColor(0, 0, 200)};
    // Band i spans rows y[i+1] to y[i]. Only bands 1 to 18 are sampled, each at its middle row and
    // only if it is at least 3 rows thick, so that the sample stays clear of its neighbours.
    const auto y = TWheelButton::bandBoundaries(100);
    for (int phase = 0; phase < 4; ++phase) {
        QImage image(40, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        wheel.paintWheel(painter, image.size(), phase);
        painter.end();
        for (int i = 1; i < 19; ++i) {
            if (y[i] - y[i + 1] < 3) {
                continue; // too thin to sample away from its neighbours
            }
            const int row = (y[i] + y[i + 1]) / 2;
            // With each phase step, a band's colour moves one place through the four-entry table
            // of shadow, face, face and highlight. For example, band 5 at phase 2 is table[7 % 4]
            // = table[3], the highlight.
            EXPECT_EQ(QColor(image.pixel(20, row)), table[(i + phase) % 4])
                << "phase " << phase << " band " << i;
        }
        // The frame: highlight right and bottom, shadow left and top.
        EXPECT_EQ(QColor(image.pixel(39, 50)), table[3]);
        EXPECT_EQ(QColor(image.pixel(0, 50)), table[0]);
    }
}

TEST(WheelButton, DragAndWheelSteps) {
    TWheelButton wheel;
    wheel.resize(30, 100);
    QStringList steps;
    std::vector<int> phaseDuringHandler;
    // Each step handler checks that the sender is the wheel itself and logs its direction, so that
    // each move can be compared with the steps expected.
    wheel.OnUp = [&](QObject* sender) {
        EXPECT_EQ(sender, &wheel);
        steps << "up";
        phaseDuringHandler.push_back(wheel.FPhase);
    };
    wheel.OnDown = [&](QObject*) {
        steps << "down";
        phaseDuringHandler.push_back(wheel.FPhase);
    };

    struct Move {
        int y;
        Qt::MouseButtons buttons;
        QStringList steps;
        int anchor;
    };
    // The press sets the anchor FLastY to the pointer's y; the moves after it step relative to
    // that anchor.
    sendMouse(&wheel, QEvent::MouseButtonPress, {10, 50}, Qt::LeftButton, Qt::LeftButton);
    EXPECT_EQ(wheel.FLastY, 50);
    // Each row gives a move, the buttons held, the steps it should fire and the anchor after it. A
    // left-button move of 3 pixels or more from the anchor fires exactly one step, down when the
    // pointer went down, and moves the anchor to the pointer. Smaller moves leave the anchor
    // alone, so 50 to 52 fires nothing, while 52 to 53 totals 3 and fires one step.
    const Move moves[] = {
        {52, Qt::LeftButton, {}, 50},       // 2 pixels: nothing
        {53, Qt::LeftButton, {"down"}, 53}, // 3 pixels: one step
        {83, Qt::LeftButton, {"down"}, 83}, // 30 pixels at once: still one step
        {70, Qt::LeftButton, {"up"}, 70},
        {120, Qt::LeftButton, {"down"}, 120}, // beyond the edge, the drag goes on
        {10, Qt::RightButton, {}, 120},       // the right button steps nothing
        {10, Qt::NoButton, {}, 120},
    };
    for (const Move& m : moves) {
        steps.clear();
        sendMouse(&wheel, QEvent::MouseMove, {10, m.y}, Qt::NoButton, m.buttons);
        EXPECT_EQ(steps, m.steps) << "to " << m.y;
        EXPECT_EQ(wheel.FLastY, m.anchor) << "to " << m.y;
    }
    // A right-button press sets the anchor all the same.
    sendMouse(&wheel, QEvent::MouseButtonPress, {10, 33}, Qt::RightButton, Qt::RightButton);
    EXPECT_EQ(wheel.FLastY, 33);

    // Positive deltas step up and negative ones down; 240, two notches, still fires one step, and
    // a zero delta with no phase counts as down.
    const std::pair<int, const char*> wheels[] = {
        {120, "up"}, {-120, "down"}, {240, "up"}, {0, "down"}};
    for (const auto& [delta, step] : wheels) {
        steps.clear();
        sendWheel(&wheel, delta);
        EXPECT_EQ(steps, QStringList{step}) << delta;
    }
    // Begin and end phase events also carry delta 0, yet they must fire nothing, unlike the
    // phaseless zero-delta event above.
    steps.clear();
    sendWheel(&wheel, 0, Qt::ScrollBegin);
    sendWheel(&wheel, 0, Qt::ScrollEnd);
    EXPECT_TRUE(steps.isEmpty());
}

TEST(WheelButton, PhaseCyclesAndHandlersSeeTheOldPhase) {
    TWheelButton wheel;
    int seen = -1;
    // Down() calls the handler before it changes the phase, so the handler sees 0, 1, 2 and 3 in
    // turn. After four steps the phase wraps back to 0, and Up() from 0 wraps to 3.
    wheel.OnDown = [&](QObject*) { seen = wheel.FPhase; };
    for (int i = 0; i < 4; ++i) {
        wheel.Down();
        EXPECT_EQ(seen, i);
    }
    EXPECT_EQ(wheel.FPhase, 0);
    wheel.Up();
    EXPECT_EQ(wheel.FPhase, 3);
}

TEST(WheelButton, HoverTakesFocusStrictlyInside) {
    QWidget window;
    QPushButton other(&window);
    TWheelButton wheel(&window);
    wheel.setGeometry(50, 0, 30, 100);
    window.show();
    window.activateWindow();
    // Both asserts make sure the window and the application are active before any focus is
    // checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    // A move onto the left edge (x = 0) or the top edge (y = 0) must leave focus with the other
    // button; (1, 1), just inside, takes it.
    for (const QPoint edge : {QPoint(0, 50), QPoint(10, 0)}) {
        other.setFocus();
        sendMouse(&wheel, QEvent::MouseMove, edge, Qt::NoButton, Qt::NoButton);
        EXPECT_FALSE(wheel.hasFocus()) << edge.x() << "," << edge.y();
    }
    sendMouse(&wheel, QEvent::MouseMove, {1, 1}, Qt::NoButton, Qt::NoButton);
    EXPECT_TRUE(wheel.hasFocus());
}

TEST(IButton, GeometryOfTheWorkedExample) {
    // For 120x40 with border 2, released and enabled, the end faces span 2 to 37 and 82 to 117.
    // The middle face spans 20 to 99, and the rings above and below it are the border's 2 rows
    // thick.
    const IButtonGeometry released = iButtonGeometry(120, 40, 2, false, true);
    EXPECT_EQ(released.ringWidth, 2);
    EXPECT_EQ(released.leftFace, QRect(QPoint(2, 2), QPoint(37, 37)));
    EXPECT_EQ(released.rightFace, QRect(QPoint(82, 2), QPoint(117, 37)));
    EXPECT_EQ(released.middleFace, QRect(QPoint(20, 2), QPoint(99, 37)));
    EXPECT_EQ(released.topRing, QRect(QPoint(20, 0), QPoint(99, 1)));
    EXPECT_EQ(released.bottomRing, QRect(QPoint(20, 38), QPoint(99, 39)));
    EXPECT_EQ(released.fontHeight, 27);

    // Focus widens the ring by one, to 3, and gives a larger font height of 30.
    const IButtonGeometry focused = iButtonGeometry(120, 40, 2, true, true);
    EXPECT_EQ(focused.ringWidth, 3);
    EXPECT_EQ(focused.fontHeight, 30);
    // Disabled: 0.7 of the height even while focused.
    EXPECT_EQ(iButtonGeometry(120, 40, 2, true, false).fontHeight, 27);

    // Heights paired with the expected font heights, covering odd, small, large and zero heights
    // so that the rounding is pinned down.
    const std::pair<int, int> heights[] = {{40, 27},  {30, 20}, {25, 17}, {10, 6},
                                           {100, 69}, {33, 23}, {0, 0}};
    for (const auto& [h, f] : heights) {
        EXPECT_EQ(iButtonGeometry(200, h, 2, false, true).fontHeight, f) << h;
    }
}

QImage render(TIButton& button) {
    // Draw paints into any painter, so the button need not be shown; the white fill shows whatever
    // the button leaves unpainted.
    QImage image(button.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    button.Draw(painter);
    return image;
}

void paintWith(TIButton& button) {
    button.SetBorderHighlight(QColor(0, 0, 200));
    button.SetBorderShadow(QColor(200, 0, 0));
    button.SetColor(QColor(0, 200, 0));
    // An empty caption keeps text off the sampled pixels.
    button.SetCaption(QString());
}

TEST(IButton, ASquareButtonIsADiscSplitAlongTheDiagonal) {
    TIButton button;
    button.resize(40, 40);
    paintWith(button);
    const QImage image = render(button);
    const QColor highlight(0, 0, 200), shadow(200, 0, 0), face(0, 200, 0);
    // On the ring at 135 degrees (upper left) and 315 degrees (lower right).
    EXPECT_EQ(QColor(image.pixel(6, 6)), highlight);
    EXPECT_EQ(QColor(image.pixel(1, 20)), highlight);
    EXPECT_EQ(QColor(image.pixel(20, 1)), highlight);
    EXPECT_EQ(QColor(image.pixel(33, 33)), shadow);
    EXPECT_EQ(QColor(image.pixel(38, 20)), shadow);
    EXPECT_EQ(QColor(image.pixel(20, 38)), shadow);
    // The centre lies inside the ring, on the face colour.
    EXPECT_EQ(QColor(image.pixel(20, 20)), face);
    // Nothing outside the stadium.
    EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(image.pixel(39, 39)), QColor(Qt::white));
}

TEST(IButton, PressedLooksSunkenAndOnlyALeftClickClicks) {
    TIButton button;
    button.resize(120, 40);
    paintWith(button);
    int clicks = 0;
    button.OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, &button);
        ++clicks;
    };
    const QColor highlight(0, 0, 200), shadow(200, 0, 0);
    EXPECT_EQ(QColor(render(button).pixel(60, 0)), highlight); // top edge raised

    // The right button is pressed before the left. Both sink the button while held and raise it on
    // release, but only the left release inside the button counts, so clicks ends at 1.
    for (Qt::MouseButton which : {Qt::RightButton, Qt::LeftButton}) {
        sendMouse(&button, QEvent::MouseButtonPress, {60, 20}, which, which);
        EXPECT_TRUE(button.Pressed());
        EXPECT_EQ(QColor(render(button).pixel(60, 0)), shadow); // sunken
        EXPECT_EQ(QColor(render(button).pixel(60, 39)), highlight);
        sendMouse(&button, QEvent::MouseButtonRelease, {60, 20}, which, Qt::NoButton);
        EXPECT_FALSE(button.Pressed());
    }
    EXPECT_EQ(clicks, 1);
    // Released outside: no click.
    sendMouse(&button, QEvent::MouseButtonPress, {60, 20}, Qt::LeftButton, Qt::LeftButton);
    sendMouse(&button, QEvent::MouseButtonRelease, {200, 20}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
}

TEST(IButton, DefaultsAndDisabledCaption) {
    TIButton button;
    EXPECT_EQ(button.Caption(), QStringLiteral("iButton"));
    EXPECT_EQ(button.BorderWidth(), 2);
    // By default the face takes the palette's active Button colour, and the caption outline takes
    // its disabled Text colour.
    EXPECT_EQ(button.Color(), button.palette().color(QPalette::Active, QPalette::Button));
    EXPECT_EQ(button.FontShadow(), button.palette().color(QPalette::Disabled, QPalette::Text));
    // Tab focus is off, so tabbing never lands on the button.
    EXPECT_EQ(button.focusPolicy() & Qt::TabFocus, 0);

    // Disabled: the caption in the outline colour alone, not bold.
    button.resize(120, 40);
    QFont bold = button.font();
    bold.setBold(true);
    button.setFont(bold);
    button.SetFontShadow(QColor(255, 0, 255));
    button.SetCaption(QStringLiteral("WWWW"));
    button.SetEnabled(false);
    const QImage image = render(button);
    bool magenta = false;
    bool black = false;
    // The scan covers the caption area. A near-magenta pixel shows that the caption was drawn in
    // FontShadow, and the absence of any near-black pixel shows it was drawn in nothing else.
    for (int x = 20; x < 100; ++x) {
        for (int y = 5; y < 35; ++y) {
            const QColor c(image.pixel(x, y));
            magenta = magenta || (c.red() > 200 && c.blue() > 200 && c.green() < 60);
            black = black || (c.red() < 40 && c.green() < 40 && c.blue() < 40);
        }
    }
    EXPECT_TRUE(magenta);
    EXPECT_FALSE(black);
}

// A mouse event where the window system would deliver it: to the widget that grabbed the mouse,
// else to the child under the pointer, passed on to its parents while they ignore it.
void mouseAt(QWidget* window, QEvent::Type type, QPoint pos, Qt::MouseButton button) {
    // A widget that grabbed the mouse gets every event; otherwise the deepest child at the point
    // does, and the window itself when no child is there.
    QWidget* target = QWidget::mouseGrabber();
    if (target == nullptr) {
        target = window->childAt(pos);
    }
    if (target == nullptr) {
        target = window;
    }
    // A move always reports the left button as held, even in a right-button drag, and a release
    // reports no button held; the button of a move event itself is NoButton.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton
                                  : type == QEvent::MouseMove ? Qt::MouseButtons(Qt::LeftButton)
                                                              : Qt::MouseButtons(button);
    const QPoint global = window->mapToGlobal(pos);
    // The window point goes through global coordinates into the receiver's own, as the window
    // system would map it.
    QMouseEvent event(type, target->mapFromGlobal(global), global,
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A single move carries the pointer straight from the press point to the release point.
void drag(QWidget* window, QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
    mouseAt(window, QEvent::MouseButtonPress, from, button);
    mouseAt(window, QEvent::MouseMove, to, button);
    mouseAt(window, QEvent::MouseButtonRelease, to, button);
}

QWidget* titleBarWindow(TTitleBar*& bar, QPushButton*& button, QLabel*& label) {
    // The caller owns the returned window, and bar, button and label are its children. The label
    // covers x 100 to 160 and the button x 200 to 260 of the 30-row bar, which leaves x 0 to 100
    // bare.
    auto* window = new QWidget;
    window->resize(300, 200);
    window->move(100, 100);
    bar = new TTitleBar(window);
    bar->setGeometry(0, 0, 300, 30);
    button = new QPushButton(QStringLiteral("Play"), bar);
    button->setGeometry(200, 2, 60, 26);
    label = new QLabel(QStringLiteral("00:00"), bar);
    label->setGeometry(100, 2, 60, 26);
    window->show();
    return window;
}

TEST(TitleBar, DraggingTheBareSurfaceMovesTheWindow) {
    TTitleBar* bar = nullptr;
    QPushButton* button = nullptr;
    QLabel* label = nullptr;
    std::unique_ptr<QWidget> window(titleBarWindow(bar, button, label));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    int mouseDowns = 0;
    int clicks = 0;
    bar->OnMouseDown = [&](QObject*, Qt::MouseButton, QPoint) { ++mouseDowns; };
    bar->OnClick = [&](QObject*) { ++clicks; };

    const QPoint start = window->pos();
    // The press at (20, 10) falls on the bare bar and starts a move. The pointer then goes by (30,
    // 20), and the window must follow it by the same amount.
    mouseAt(window.get(), QEvent::MouseButtonPress, QPoint(20, 10), Qt::LeftButton);
    EXPECT_TRUE(bar->isMoving());
    mouseAt(window.get(), QEvent::MouseMove, QPoint(50, 30), Qt::LeftButton);
    mouseAt(window.get(), QEvent::MouseButtonRelease, QPoint(50, 30), Qt::LeftButton);
    EXPECT_FALSE(bar->isMoving());
    EXPECT_EQ(window->pos(), start + QPoint(30, 20));
    EXPECT_EQ(mouseDowns, 0);
    EXPECT_EQ(clicks, 0);

    // A press on a child belongs to the child; a label counts as one.
    int buttonClicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++buttonClicks; });
    const QPoint before = window->pos();
    // A press over either child must start no move. The release goes back to the press point, so
    // the push button counts its click, and the window stays where it was.
    for (QWidget* child : {static_cast<QWidget*>(button), static_cast<QWidget*>(label)}) {
        const QPoint at = child->geometry().center();
        mouseAt(window.get(), QEvent::MouseButtonPress, at, Qt::LeftButton);
        EXPECT_FALSE(bar->isMoving());
        mouseAt(window.get(), QEvent::MouseMove, at + QPoint(40, 40), Qt::LeftButton);
        mouseAt(window.get(), QEvent::MouseButtonRelease, at, Qt::LeftButton);
    }
    EXPECT_EQ(window->pos(), before);
    EXPECT_EQ(buttonClicks, 1);

    // Other buttons behave as on a panel.
    drag(window.get(), QPoint(20, 10), QPoint(60, 10), Qt::RightButton);
    EXPECT_FALSE(bar->isMoving());
    EXPECT_EQ(window->pos(), before);
    // The right-button press raises OnMouseDown once, and the left presses on the bare surface
    // before it raised none.
    EXPECT_EQ(mouseDowns, 1);
}

TEST(TitleBar, InsideAnotherPanelItMovesThatPanel) {
    QWidget window;
    window.resize(300, 200);
    auto* panel = new QWidget(&window);
    panel->setGeometry(10, 10, 200, 100);
    auto* bar = new TTitleBar(panel);
    bar->setGeometry(0, 0, 200, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QPoint windowPos = window.pos();
    // The drag goes by (25, 10): the bar moves its parent panel from (10, 10) to (35, 20), and the
    // window stays where it was.
    drag(&window, QPoint(15, 15), QPoint(40, 25));
    EXPECT_EQ(panel->pos(), QPoint(35, 20));
    EXPECT_EQ(window.pos(), windowPos);
}

// A panel's two bevels, each raised, lowered or none, and its caption beneath its children.
TEST(Panel, BevelsAndCaption) {
    const QColor light(0, 0, 200);
    const QColor dark(200, 0, 0);
    const QColor face(0, 200, 0);
    struct Case {
        TPanel::Bevel outer;
        TPanel::Bevel inner;
        QColor topLeft[3]; // at (0, 0), (1, 1), (2, 2)
        QColor bottomRight[3];
    };
    // Each bevel is one pixel wide, the outer one first. Raised is light at top left and dark at
    // bottom right, and lowered is the reverse; with both set, the inner bevel fills the second
    // pixel and the face the third.
    const Case cases[] = {
        {TPanel::bvRaised, TPanel::bvNone, {light, face, face}, {dark, face, face}},
        {TPanel::bvLowered, TPanel::bvNone, {dark, face, face}, {light, face, face}},
        {TPanel::bvRaised, TPanel::bvLowered, {light, dark, face}, {dark, light, face}},
        {TPanel::bvNone, TPanel::bvNone, {face, face, face}, {face, face, face}},
    };
    for (const Case& c : cases) {
        TPanel panel;
        QPalette p = testPalette();
        p.setColor(QPalette::Window, face);
        panel.setPalette(p);
        panel.setAutoFillBackground(true);
        panel.resize(60, 30);
        panel.setBevelOuter(c.outer);
        panel.setBevelInner(c.inner);
        // grab() renders the panel without showing it. The face colour comes from the palette's
        // Window role, which is used because autoFillBackground is on.
        const QImage image = panel.grab().toImage();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(QColor(image.pixel(i, i)), c.topLeft[i]) << c.outer << c.inner << i;
            EXPECT_EQ(QColor(image.pixel(59 - i, 29 - i)), c.bottomRight[i])
                << c.outer << c.inner << i;
        }
    }

    // The caption is the panel's own: drawn at its right end, under a child that covers the
    // rest, which still takes every click.
    QWidget window;
    window.resize(300, 40);
    auto* panel = new TPanel(&window);
    panel->setGeometry(0, 0, 300, 40);
    panel->setCaption(QStringLiteral("Varnholt Product  "));
    panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* child = new QPushButton(QStringLiteral("x"), panel);
    child->setGeometry(5, 5, 180, 30);
    int clicks = 0;
    QObject::connect(child, &QPushButton::clicked, [&] { ++clicks; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QImage shot = panel->grab().toImage();
    bool text = false;
    // A dark pixel right of the child, where the right-aligned caption lies, shows that the
    // caption was drawn.
    for (int x = 190; x < 297; ++x) {
        for (int y = 5; y < 35; ++y) {
            text = text || qGray(shot.pixel(x, y)) < 100;
        }
    }
    EXPECT_TRUE(text);
    // The click goes through window hit testing at (175, 20) in the window, inside the child. The
    // child must get it even though the panel paints its caption beneath.
    fwtest::click(child, Qt::LeftButton, QPoint(170, 15));
    EXPECT_EQ(clicks, 1);
}

// Every event the controls publish fires for input given as a user gives it, with the control
// as its sender.
TEST(ControlEvents, FireForRealInput) {
    std::map<std::string, int> fired; // outlives the controls, which fire on their way out
    QWidget window;
    window.resize(400, 200);
    auto* button = new TIButton(&window);
    button->setGeometry(20, 20, 120, 40);
    auto* other = new TIButton(&window);
    other->setGeometry(20, 100, 120, 40);
    auto* bar = new TTitleBar(&window);
    bar->setGeometry(200, 20, 150, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    // count builds a handler that fits any callback signature: it checks the sender and bumps the
    // named counter. name is a string literal, so capturing the pointer by value is enough.
    const auto count = [&](QObject* expected, const char* name) {
        return [&fired, expected, name](QObject* sender, auto&&...) {
            EXPECT_EQ(sender, expected) << name;
            ++fired[name];
        };
    };
    button->OnClick = count(button, "button OnClick");
    button->OnDblClick = count(button, "button OnDblClick");
    button->OnEnter = count(button, "button OnEnter");
    button->OnExit = count(button, "button OnExit");
    button->OnMouseDown = count(button, "button OnMouseDown");
    button->OnMouseMove = count(button, "button OnMouseMove");
    button->OnMouseUp = count(button, "button OnMouseUp");
    button->OnKeyDown = count(button, "button OnKeyDown");
    button->OnKeyPress = count(button, "button OnKeyPress");
    button->OnKeyUp = count(button, "button OnKeyUp");
    // Both drag-over handlers set accept, because dropFiles only delivers the drop after the drag
    // over the point was accepted.
    button->OnDragOver = [&](QObject* sender, const QMimeData*, QPoint, bool& accept) {
        EXPECT_EQ(sender, button);
        ++fired["button OnDragOver"];
        accept = true;
    };
    button->OnDragDrop = count(button, "button OnDragDrop");
    bar->OnDblClick = count(bar, "bar OnDblClick");
    bar->OnEnter = count(bar, "bar OnEnter");
    bar->OnExit = count(bar, "bar OnExit");
    bar->OnResize = count(bar, "bar OnResize");
    bar->OnMouseDown = count(bar, "bar OnMouseDown");
    bar->OnMouseMove = count(bar, "bar OnMouseMove");
    bar->OnMouseUp = count(bar, "bar OnMouseUp");
    bar->OnDragOver = [&](QObject* sender, const QMimeData*, QPoint, bool& accept) {
        EXPECT_EQ(sender, bar);
        ++fired["bar OnDragOver"];
        accept = true;
    };
    bar->OnDragDrop = count(bar, "bar OnDragDrop");
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/v/a.avi"))};

    struct Case {
        const char* step;
        std::function<void()> act;
        std::vector<std::string> events; // the events this step fires at least once
    };
    // The steps run in order and share the pointer's state. 'hover another' can fire OnExit only
    // because the pointer entered the button in the first step.
    const Case cases[] = {
        {"hover",
         [&] {
             fwtest::moveTo(button, {60, 20});
         },
         {"button OnMouseMove", "button OnEnter"}},
        {"click",
         [&] { fwtest::click(button); },
         {"button OnMouseDown", "button OnMouseUp", "button OnClick"}},
        {"double click", [&] { fwtest::doubleClick(button); }, {"button OnDblClick"}},
        {"key",
         [&] { fwtest::key(button, Qt::Key_A); },
         {"button OnKeyDown", "button OnKeyPress", "button OnKeyUp"}},
        {"hover another",
         [&] {
             fwtest::moveTo(other, {60, 20});
         },
         {"button OnExit"}},
        {"drop",
         [&] {
             fwtest::dropFiles(button, {60, 20}, files);
         },
         {"button OnDragOver", "button OnDragDrop"}},
        {"bar hover",
         [&] {
             fwtest::moveTo(bar, {75, 30});
         },
         {"bar OnMouseMove"}},
        {"bar right click",
         [&] {
             fwtest::click(bar, Qt::RightButton, {75, 30});
         },
         {"bar OnMouseDown", "bar OnMouseUp"}},
        {"bar double click",
         [&] {
             fwtest::doubleClick(bar, {75, 30});
         },
         {"bar OnDblClick"}},
        {"bar resized", [&] { bar->resize(160, 60); }, {"bar OnResize"}},
        {"bar focused and left",
         [&] {
             // Giving the bar a focus policy lets setFocus() take effect, which fires OnEnter;
             // moving focus to the other button then fires OnExit.
             bar->setFocusPolicy(Qt::ClickFocus);
             bar->setFocus();
             other->setFocus();
         },
         {"bar OnEnter", "bar OnExit"}},
        {"bar drop",
         [&] {
             fwtest::dropFiles(bar, {75, 30}, files);
         },
         {"bar OnDragOver", "bar OnDragDrop"}},
    };
    // fired is cleared before each step, which only checks that every listed event fired at least
    // once; other events may fire as well.
    for (const Case& c : cases) {
        fired.clear();
        c.act();
        for (const std::string& event : c.events) {
            EXPECT_GT(fired[event], 0) << c.step << ": " << event;
        }
    }
    // A double click is one click, not two.
    fired.clear();
    // The pair of clicks that makes a double click must raise OnClick once.
    fwtest::doubleClick(button);
    EXPECT_EQ(fired["button OnClick"], 1);
}

} // namespace
