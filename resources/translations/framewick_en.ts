<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ja_JP">
<context>
    <name>FolderIntake</name>
    <message>
        <source>フォルダを検索中</source>
        <translation>Searching folders</translation>
    </message>
</context>
<context>
    <name>HtmlExport</name>
    <message>
        <source>%1を出力中</source>
        <translation>Writing %1</translation>
    </message>
</context>
<context>
    <name>StripBuild</name>
    <message>
        <source>画面更新中</source>
        <translation>Refreshing</translation>
    </message>
</context>
<context>
    <name>THTMLConfigForm</name>
    <message>
        <source>HTML出力設定</source>
        <translation>HTML Export Settings</translation>
    </message>
    <message>
        <source>JPG圧縮率</source>
        <translation>JPEG quality</translation>
    </message>
    <message>
        <source>ビデオファイルへのリンク</source>
        <translation>Link to the video files</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>JPG圧縮率:%1%</source>
        <translation>JPEG quality: %1%</translation>
    </message>
</context>
<context>
    <name>TMainForm</name>
    <message>
        <source>ビデオファイルを追加します</source>
        <translation>Adds video files to the list</translation>
    </message>
    <message>
        <source>ビデオの追加</source>
        <translation>Add Videos</translation>
    </message>
    <message>
        <source>選択したビデオをリストからはずします</source>
        <translation>Takes the selected video off the list</translation>
    </message>
    <message>
        <source>ビデオの削除</source>
        <translation>Remove Video</translation>
    </message>
    <message>
        <source>ウインドウサイズにあわせてAVIを再読み込みします</source>
        <translation>Reads the videos again to fit the window size</translation>
    </message>
    <message>
        <source>再描画</source>
        <translation>Redraw</translation>
    </message>
    <message>
        <source>HTML出力</source>
        <translation>HTML Export</translation>
    </message>
    <message>
        <source>ビデオをファイルごと削除</source>
        <translation>Delete Video File</translation>
    </message>
    <message>
        <source>ダブルクリックで再生 ドラッグアンドドロップでファイル追加可能</source>
        <translation>Double-click to play; drag and drop files to add them</translation>
    </message>
    <message>
        <source>ファイル</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>編集</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>表示</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>リストファイルを開く</source>
        <translation>&amp;Open List...</translation>
    </message>
    <message>
        <source>リストファイルを保存</source>
        <translation>&amp;Save List...</translation>
    </message>
    <message>
        <source>ビデオファイルを開く</source>
        <translation>Open &amp;Videos...</translation>
    </message>
    <message>
        <source>終了</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>リストにビデオを追加</source>
        <translation>&amp;Add Videos to List...</translation>
    </message>
    <message>
        <source>選択したビデオをリストから削除</source>
        <translation>&amp;Remove Selected Video from List</translation>
    </message>
    <message>
        <source>リストをクリア</source>
        <translation>&amp;Clear List</translation>
    </message>
    <message>
        <source>選択したファイルを再生</source>
        <translation>&amp;Play Selected File</translation>
    </message>
    <message>
        <source>更新</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>バージョン情報</source>
        <translation>&amp;About</translation>
    </message>
    <message>
        <source>再生</source>
        <translation>&amp;Play</translation>
    </message>
    <message>
        <source>追加</source>
        <translation>&amp;Add...</translation>
    </message>
    <message>
        <source>削除</source>
        <translation>&amp;Remove</translation>
    </message>
    <message>
        <source>リストファイル *.lst| *.lst</source>
        <translation>List files *.lst| *.lst</translation>
    </message>
    <message>
        <source>削除の確認</source>
        <translation>Confirm Deletion</translation>
    </message>
    <message>
        <source>htmlファイル| *.html</source>
        <translation>HTML files| *.html</translation>
    </message>
    <message>
        <source>製作:Quillmore</source>
        <translation>Made by: Quillmore</translation>
    </message>
    <message>
        <source>HTML出力</source>
        <comment>menu</comment>
        <translation>&amp;HTML Export...</translation>
    </message>
    <message>
        <source>ディスクから完全に削除します。<byte value="xd"/>
よろしいですか。</source>
        <translation>The file will be deleted from the disk for good.<byte value="xd"/>
Do you want to delete it?</translation>
    </message>
</context>
<context>
    <name>TProgressForm</name>
    <message>
        <source>画面更新中</source>
        <translation>Refreshing</translation>
    </message>
    <message>
        <source>画面更新中です。しばらくお待ちください。</source>
        <translation>Refreshing the view. Please wait.</translation>
    </message>
    <message>
        <source>キャンセル</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>TVideoForm</name>
    <message>
        <source>先頭へ (Home)</source>
        <translation>To the start (Home)</translation>
    </message>
    <message>
        <source>末尾へ (End)</source>
        <translation>To the end (End)</translation>
    </message>
    <message>
        <source>再生 / 停止 (Enter)</source>
        <translation>Play / stop (Enter)</translation>
    </message>
    <message>
        <source>一時停止 / 再開 (Space, P)</source>
        <translation>Pause / resume (Space, P)</translation>
    </message>
    <message>
        <source>前 / 次のファイル (PageUp / PageDown, &lt; / &gt;)</source>
        <translation>Previous / next file (PageUp / PageDown, &lt; / &gt;)</translation>
    </message>
    <message>
        <source>5 秒 (← →), 60 秒 (↓ ↑), 1 コマ (, .)</source>
        <translation>5 seconds (← →), 60 seconds (↓ ↑), 1 frame (, .)</translation>
    </message>
    <message>
        <source>最大化 / 元に戻す (F, 画面のダブルクリック)</source>
        <translation>Maximize / restore (F, double-click on the picture)</translation>
    </message>
    <message>
        <source>閉じる</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>VideoFilter</name>
    <message>
        <source>ビデオファイル </source>
        <translation>Video files </translation>
    </message>
    <message>
        <source>すべてのファイル</source>
        <translation>All files</translation>
    </message>
</context>
</TS>
