"""The string tables of both programs, {number: (English, Japanese)}, as the
message boxes show them and the .exe files carry them."""

AMBREL_STRINGS = {
    102: ("Installation complete.", "インストールが完了しました。"),
    103: ("Error:Installation failed.", "エラーが発生しました。インストールを中止します。"),
    104: ("Installation failed.\nThe operating system does not support the selected component.",
          "OSがインストール対象のOSではありません。\nインストールを中止します。"),
    105: ("Installation failed.\nA compatible version of the application is not installed.",
          "対象となるバージョンのソフトウェアがインストールされていません。\nインストールを中止します。"),
    106: ("A later version than the target version is already installed on this machine.\n"
          "The setup cannot continue.",
          "このマシンには、対象のバージョンより新しいバージョンがインストールされています。\n"
          "セットアップを続行することはできません。"),
}

CORVENNA_STRINGS = {
    103: ("Corvenna", "Corvenna"),
    104: ("A compatible version of Tarnwick is not installed.",
          "対象となるバージョンのTarnwickがインストールされていません。"),
    105: ("Install was completed.", "インストールが完了しました。"),
    106: ("File %s is already exist.\nMay the file be overwrited?",
          "ファイル %s は既に存在します。\n上書きしてよろしいですか？"),
    107: ("Failed to install.", "インストールに失敗しました。"),
    108: ("Unable to install the language pack due to an internal error. \n"
          "Please reinstall the Tarnwick application.",
          "Tarnwickに異常があり、言語モジュールをインストールできません。\n"
          "Tarnwickを再インストールしてください。"),
}
