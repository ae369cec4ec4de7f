6
"Main Menu"
20,18,"Search & Modify","KTX250","Search the File Group by subject or scripture reference; read, print, edit"
20,38,"Check files","KTX160","Check the files of the File Group and repair what is damaged"
20,59,"Group","KTX000","Change to another File Group"
21,18,"Options","KTX000","Set up the display and the data drive of the File Groups"
21,38,"Add new items","KTX300","Type new items into the File Group; the search finds them at once"
21,59,"Quit","SYSTEM","Quit Lumenbrook and return to the operating system"
